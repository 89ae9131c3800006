-- The embedded server's own tables: logins, roles and the routines
-- (procedures and functions) that the engine runs.

CREATE TABLE tamme_logins (
    name             TEXT    NOT NULL COLLATE NOCASE,
    integrated       INTEGER NOT NULL DEFAULT 0,
    password_hash    TEXT,
    locked           INTEGER NOT NULL DEFAULT 0,
    must_change      INTEGER NOT NULL DEFAULT 0,
    expired          INTEGER NOT NULL DEFAULT 0,
    password_expires TEXT,
    check_policy     INTEGER NOT NULL DEFAULT 1,
    user_id          INTEGER NOT NULL,
    user_name        TEXT    NOT NULL,
    PRIMARY KEY (name, integrated)
);

CREATE TABLE tamme_roles (
    name           TEXT    NOT NULL PRIMARY KEY COLLATE NOCASE,
    is_server_role INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE tamme_role_members (
    role  TEXT NOT NULL COLLATE NOCASE REFERENCES tamme_roles (name),
    login TEXT NOT NULL COLLATE NOCASE,
    PRIMARY KEY (role, login)
);

CREATE TABLE tamme_routines (
    name       TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    kind       TEXT NOT NULL,
    definition TEXT NOT NULL
);

INSERT INTO tamme_roles (name, is_server_role) VALUES
    ('sysadmin', 1), ('serveradmin', 1), ('securityadmin', 1), ('processadmin', 1), ('setupadmin', 1),
    ('bulkadmin', 1), ('diskadmin', 1), ('dbcreator', 1),
    ('public', 0), ('db_owner', 0), ('db_datareader', 0), ('db_datawriter', 0), ('db_ddladmin', 0),
    ('db_securityadmin', 0), ('db_accessadmin', 0);
