-- Rows every database needs: the institution and its emergency department,
-- the program, the site settings, the workstation defaults, the people and
-- the logins.

INSERT INTO MAAKOND (MaakondId, Maakond) VALUES (1, 'Harju maakond'), (2, 'Tartu maakond'), (3, 'Võru maakond');
INSERT INTO VALD (VallaId, MaakondId, Vald, AsukKood) VALUES
    (1, 1, 'Tallinn', '0784'), (2, 2, 'Tartu linn', '0793'), (3, 3, 'Võru linn', '0919');

INSERT INTO YKSTYYP (YksTypId, Nimetus) VALUES (1, 'Raviasutus'), (2, 'Osakond'), (3, 'Vastuvõtuüksus');

-- The institution (its own RaviasutusId is Null: it is the institution),
-- the emergency department and its receiving unit.
INSERT INTO YKSUS (YksusId, YlemYksusId, RaviasutusId, YksTypId, Nimetus, Arikood, Litsents, Profiil, Telefon, Email) VALUES
    (100, NULL, NULL, 1, 'Tamme Haigla SA', '90001234', 'L04567', 'HAIGLA', '+372 600 1000', 'info@tamme.example'),
    (110, 100, 100, 2, 'Erakorralise meditsiini osakond', '90001234', NULL, 'EMO', '+372 600 1112', NULL),
    (111, 110, 100, 3, 'EMO vastuvõtt', '90001234', NULL, 'EMO', '+372 600 1113', NULL),
    (120, 100, 100, 2, 'Sisehaiguste osakond', '90001234', NULL, 'SISE', '+372 600 1200', NULL);
INSERT INTO ASUKOHT (AsukohtId, YksusId, VallaId, Aadress, PostiIndeks, Telefon, Fax) VALUES
    (1, 100, 2, 'Tammetõru tänav 8', '50410', '+372 600 1000', '+372 600 1001'),
    (2, 111, 2, 'Tammetõru tänav 8, EMO sissepääs', '50410', '+372 600 1113', NULL);

INSERT INTO DIALOOG (DialoogId, Nimi, Kuupaev, Versioon, Debug) VALUES
    (1, 'Kiirvaade', '2024-01-15T10:00:00.000', '1.0.0.0', NULL);
INSERT INTO YKSDIAL (YksusID, DialoogID) VALUES (111, 1), (110, 1);

INSERT INTO ALGPARAMEETRID (Nimetus, TekstVal, IntVal, Kommentaar, Administreeritav) VALUES
    ('ShowEuroSplash', NULL, 0, 'Rahastusteate näitamine sisselogimisel', 0),
    ('InfoteadeteKuvamine', NULL, 1, 'Infoteadete kuvamine', 1),
    ('TURVASERVER_AUTH_CERT_PWD', '', NULL, 'Turvaserveri sertifikaadi parool; tühi: sertifikaati ei laeta', 1),
    ('ParooliAegumisestTeavitamisePäevadeArv', NULL, 7, 'Mitu päeva enne parooli aegumist hoiatatakse', 1),
    ('Kiirvaade_Kasuta_krooni', NULL, 0, '1: rahaühik on kroon', 0),
    ('OnKasutuselTurvaserver', NULL, 0, '1: autentimine turvaserveri kaudu', 1),
    ('Õigekirja kontroll', NULL, 1, '90298: õigekirja kontroll lubatud', 0);

-- Defaults that every new workstation receives (ToojaamId 0): the board
-- refreshes every 30 seconds and lists the emergency receiving unit.
INSERT INTO ALGVAARTUSED (ToojaamId, AlgParVoti, ParIntVal) VALUES
    (0, 'PatsNimekiriEkraanVarkendamiseIntervall', 30000),
    (0, 'PatsNimekiriEkraanYksusID', 111);

INSERT INTO ISIK (IsikId, Isikukood, Perenimi, Eesnimi, Sugu) VALUES
    (1, '38001010000', 'Tamm', 'Toomas', 'M'),
    (2, '48505050000', 'Õunapuu', 'Ülle', 'N');
INSERT INTO PERSONAL (IsikId, PersonaliKood, SisestTunnus, Tootelefon) VALUES
    (1, 'D12345', 'TTAMM', '+372 600 1150'),
    (2, 'N54321', 'UOUNAPUU', '+372 600 1151');
INSERT INTO PERYKS (IsikId, YksusId) VALUES (1, 110), (1, 111), (2, 111);

INSERT INTO INFOTEADE (Tekst) VALUES ('Kiirvaade on demoandmetega: patsiendid on väljamõeldud.');

INSERT INTO ROLL (RollID, Nimetus) VALUES (1, 'Arst'), (2, 'Õde'), (3, 'Administraator');
INSERT INTO ROLLIOIGUS (RollID, OigusID) VALUES (1, 'KIIRVAADE'), (2, 'KIIRVAADE'), (3, 'ADMIN');

-- The demo login 'demo' / 'demo'. Made here, so the password policy does not
-- apply to it; a change of it later must satisfy the policy.
INSERT INTO tamme_logins (name, integrated, password_hash, user_id, user_name)
    VALUES ('demo', 0, tamme_password_hash('demo'), 5, 'demo');
INSERT INTO tamme_role_members (role, login) VALUES ('db_datareader', 'demo'), ('db_datawriter', 'demo');
INSERT INTO KASUTAJA (KasutID, LoginNimi, IsikId, LubatudTegevused) VALUES (1, 'demo', 1, 7);
INSERT INTO KASUTAJAROLL (KasutajaID, RollID) VALUES (1, 1);

-- The integrated login of the operating-system user who made the database:
-- its administrator (so the database user dbo), linked to the nurse.
INSERT INTO tamme_logins (name, integrated, password_hash, user_id, user_name)
    SELECT tamme_builder_os_user(), 1, NULL, 1, 'dbo' WHERE tamme_builder_os_user() <> '';
INSERT INTO tamme_role_members (role, login)
    SELECT r.name, tamme_builder_os_user() FROM tamme_roles r
    WHERE r.name IN ('sysadmin', 'db_owner') AND tamme_builder_os_user() <> '';
INSERT INTO KASUTAJA (KasutID, LoginNimi, IsikId, LubatudTegevused)
    SELECT 2, tamme_builder_os_user(), 2, 7 WHERE tamme_builder_os_user() <> '';
