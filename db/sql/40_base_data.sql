-- Rows every database needs: the program, its settings, the institution and
-- the logins.

INSERT INTO DIALOOG (DialoogId, Nimi, Kuupaev, Versioon, Debug) VALUES
    (1, 'Kiirvaade', '2024-01-15T10:00:00.000', '1.0.0.0', NULL);

-- The demo login 'demo' / 'demo'. Made here, so the password policy does not apply.
INSERT INTO tamme_logins (name, integrated, password_hash, user_id, user_name)
    VALUES ('demo', 0, tamme_password_hash('demo'), 5, 'demo');
INSERT INTO tamme_role_members (role, login) VALUES ('db_datareader', 'demo'), ('db_datawriter', 'demo');

-- The integrated login of the operating-system user who made the database.
INSERT INTO tamme_logins (name, integrated, password_hash, user_id, user_name)
    SELECT tamme_builder_os_user(), 1, NULL, 6, tamme_builder_os_user() WHERE tamme_builder_os_user() <> '';
INSERT INTO tamme_role_members (role, login)
    SELECT 'db_owner', tamme_builder_os_user() WHERE tamme_builder_os_user() <> '';
