-- The embedded server's own tables: logins, roles and the routines
-- (procedures and functions) that the engine runs.

CREATE TABLE tamme_logins (
    name             TEXT COLLATE Estonian_CI_AS NOT NULL,
    integrated       INTEGER NOT NULL DEFAULT 0,
    password_hash    TEXT COLLATE Estonian_CI_AS,
    locked           INTEGER NOT NULL DEFAULT 0,
    must_change      INTEGER NOT NULL DEFAULT 0,
    expired          INTEGER NOT NULL DEFAULT 0,
    password_expires TEXT,
    check_policy     INTEGER NOT NULL DEFAULT 1,
    user_id          INTEGER NOT NULL,
    user_name        TEXT COLLATE Estonian_CI_AS NOT NULL,
    PRIMARY KEY (name, integrated)
);

CREATE TABLE tamme_roles (
    name           TEXT COLLATE Estonian_CI_AS NOT NULL PRIMARY KEY,
    is_server_role INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE tamme_role_members (
    role  TEXT COLLATE Estonian_CI_AS NOT NULL REFERENCES tamme_roles (name),
    login TEXT COLLATE Estonian_CI_AS NOT NULL,
    PRIMARY KEY (role, login)
);

CREATE TABLE tamme_routines (
    name       TEXT COLLATE Estonian_CI_AS NOT NULL PRIMARY KEY,
    kind       TEXT COLLATE Estonian_CI_AS NOT NULL,
    definition TEXT COLLATE Estonian_CI_AS NOT NULL
);

INSERT INTO tamme_roles (name, is_server_role) VALUES
    ('sysadmin', 1), ('serveradmin', 1), ('securityadmin', 1), ('processadmin', 1), ('setupadmin', 1),
    ('bulkadmin', 1), ('diskadmin', 1), ('dbcreator', 1),
    ('public', 0), ('db_owner', 0), ('db_datareader', 0), ('db_datawriter', 0), ('db_ddladmin', 0),
    ('db_securityadmin', 0), ('db_accessadmin', 0);
