-- Tables and views of the hospital database that the program reads and writes.
-- Texts that the program compares ignore letter case, as the server's usual
-- collation does. Dates are stored as text 'YYYY-MM-DDTHH:MM:SS.mmm'.

CREATE TABLE MAAKOND (
    MaakondId INTEGER PRIMARY KEY,
    Maakond   NVARCHAR(50) COLLATE NOCASE
);

CREATE TABLE VALD (
    VallaId   INTEGER PRIMARY KEY,
    MaakondId INT REFERENCES MAAKOND (MaakondId),
    Vald      NVARCHAR(50) COLLATE NOCASE,
    AsukKood  VARCHAR(10)
);

CREATE TABLE YKSTYYP (
    YksTypId INTEGER PRIMARY KEY,
    Nimetus  NVARCHAR(50)
);

CREATE TABLE YKSUS (
    YksusId      INTEGER PRIMARY KEY,
    YlemYksusId  INT REFERENCES YKSUS (YksusId),
    RaviasutusId INT,
    YksTypId     INT REFERENCES YKSTYYP (YksTypId),
    Nimetus      NVARCHAR(100) COLLATE NOCASE,
    Arikood      VARCHAR(20),
    Litsents     VARCHAR(50),
    Profiil      VARCHAR(20),
    Telefon      VARCHAR(30),
    Email        VARCHAR(100),
    VRegi        DATETIME
);

CREATE TABLE ASUKOHT (
    AsukohtId   INTEGER PRIMARY KEY,
    YksusId     INT NOT NULL REFERENCES YKSUS (YksusId),
    VallaId     INT REFERENCES VALD (VallaId),
    Aadress     NVARCHAR(200),
    PostiIndeks VARCHAR(10),
    Telefon     VARCHAR(30),
    Fax         VARCHAR(30)
);

CREATE TABLE ISIK (
    IsikId     INTEGER PRIMARY KEY,
    Isikukood  VARCHAR(11),
    Perenimi   NVARCHAR(100) COLLATE NOCASE,
    Eesnimi    NVARCHAR(100) COLLATE NOCASE,
    Sugu       CHAR(1),
    Synniaeg   DATETIME
);

-- A staff member of the institution, with the database login that is his.
CREATE TABLE PERSONAL (
    PersonalId    INTEGER PRIMARY KEY,
    IsikId        INT NOT NULL REFERENCES ISIK (IsikId),
    PersonaliKood VARCHAR(20),
    SisestTunnus  VARCHAR(20),
    Tootelefon    VARCHAR(30),
    VRegi         DATETIME
);

CREATE TABLE KASUTAJA (
    KasutID   INTEGER PRIMARY KEY,
    LoginNimi NVARCHAR(128) NOT NULL COLLATE NOCASE UNIQUE,
    IsikId    INT REFERENCES ISIK (IsikId),
    LubatudTegevused INT NOT NULL DEFAULT 0,
    ParoolAegub DATETIME,
    VRegi     DATETIME
);

CREATE TABLE PERYKS (
    PerYksId INTEGER PRIMARY KEY,
    IsikId   INT NOT NULL REFERENCES ISIK (IsikId),
    YksusId  INT NOT NULL REFERENCES YKSUS (YksusId),
    VRegi    DATETIME
);

CREATE TABLE DIALOOG (
    DialoogId INTEGER PRIMARY KEY,
    Nimi      VARCHAR(100) NOT NULL COLLATE NOCASE,
    Kuupaev   DATETIME,
    Versioon  VARCHAR(30),
    Debug     INT,
    programm  IMAGE,
    KeeluTeade NVARCHAR(255)   -- not Null: the server refuses the program's start with this text
);

CREATE TABLE DIALOOGSEOS (
    DialoogSeosId  INTEGER PRIMARY KEY,
    VanemDialoogId INT NOT NULL REFERENCES DIALOOG (DialoogId),
    DialoogId      INT NOT NULL REFERENCES DIALOOG (DialoogId),
    VRegi          DATETIME
);

CREATE TABLE YKSDIAL (
    YksDialId INTEGER PRIMARY KEY,
    YksusID   INT NOT NULL REFERENCES YKSUS (YksusId),
    DialoogID INT NOT NULL REFERENCES DIALOOG (DialoogId),
    VRegi     DATETIME
);

-- Units of the current user in which a program may be used.
CREATE VIEW V_KASDIALYKS AS
    SELECT yd.YksusID AS YksusId, yd.DialoogID AS DialoogId
    FROM YKSDIAL yd
    JOIN PERYKS py ON py.YksusId = yd.YksusID AND py.VRegi IS NULL
    JOIN KASUTAJA k ON k.IsikId = py.IsikId AND k.LoginNimi = system_user()
    WHERE yd.VRegi IS NULL;

CREATE TABLE ALGPARAMEETRID (
    Nimetus          VARCHAR(50) NOT NULL PRIMARY KEY COLLATE NOCASE,
    TekstVal         VARCHAR(255),
    IntVal           INT,
    Kommentaar       TEXT,
    Administreeritav BIT NOT NULL DEFAULT 0
);

CREATE TABLE DEBUG (
    DebugId     INTEGER PRIMARY KEY,
    Aeg         DATETIME NOT NULL DEFAULT (getdate()),
    DialoogID   INT NOT NULL,
    SisestajaID INT,
    Teade       TEXT NOT NULL,
    ToojaamID   INT,
    Raport      TEXT,
    Pilt        IMAGE,
    Level       SMALLINT NOT NULL
);

CREATE TABLE TOOJAAM (
    ToojaamId    INTEGER PRIMARY KEY,
    Nimi         VARCHAR(25) NOT NULL COLLATE NOCASE UNIQUE,
    RaviasutusId INT REFERENCES YKSUS (YksusId),
    Versioon     VARCHAR(50),
    WindowsEdition VARCHAR(255),
    SystemType   VARCHAR(10),
    MonitorsCount INT,
    MonitorsResolution VARCHAR(255),
    Proxy        VARCHAR(100),
    ProxyPort    INT,
    ViimatiKasutatud DATETIME
);

-- Workstation settings by key; ToojaamId 0 holds the defaults that a new
-- workstation receives.
CREATE TABLE ALGVAARTUSED (
    AlgVaartusId INTEGER PRIMARY KEY,
    ToojaamId    INT NOT NULL,
    AlgParVoti   VARCHAR(100) NOT NULL COLLATE NOCASE,
    ParIntVal    INT,
    ParTekstVal  VARCHAR(255),
    UNIQUE (ToojaamId, AlgParVoti)
);

CREATE TABLE INFOTEADE (
    InfoTeadeId INTEGER PRIMARY KEY,
    Tekst       NVARCHAR(2000) NOT NULL,
    Alates      DATETIME,
    Kuni        DATETIME
);

-- Records in use (record locks of the program family).
CREATE TABLE KIRJELUKK (
    KirjeLukkId INTEGER PRIMARY KEY,
    ABObjektID  SMALLINT NOT NULL,
    KirjeID     INT NOT NULL,
    LoginNimi   NVARCHAR(128) NOT NULL COLLATE NOCASE,
    Algus       DATETIME NOT NULL
);

CREATE TABLE ROLL (
    RollID  INTEGER PRIMARY KEY,
    Nimetus NVARCHAR(100) NOT NULL
);

CREATE TABLE KASUTAJAROLL (
    KasutajaRollID INTEGER PRIMARY KEY,
    KasutajaID     INT NOT NULL REFERENCES KASUTAJA (KasutID),
    RollID         INT NOT NULL REFERENCES ROLL (RollID),
    UNIQUE (KasutajaID, RollID)
);

CREATE TABLE ROLLIOIGUS (
    RolliOigusID INTEGER PRIMARY KEY,
    RollID       INT NOT NULL REFERENCES ROLL (RollID),
    OigusID      VARCHAR(255) NOT NULL COLLATE NOCASE,
    UNIQUE (RollID, OigusID)
);

CREATE TABLE KASUTAJAOIGUS (
    KasutajaOigusID INTEGER PRIMARY KEY,
    KasutajaID      INT NOT NULL REFERENCES KASUTAJA (KasutID),
    OigusID         VARCHAR(255) NOT NULL COLLATE NOCASE,
    KehtibAlates    DATETIME,
    KehtibKuni      DATETIME,
    UNIQUE (KasutajaID, OigusID)
);

-- Patients in the emergency department. A row's arrival is Algus, or, for
-- rows whose time is relative (the demo's), AlgusMinutitTagasi minutes before
-- the moment of the query, so that such a list stays current.
CREATE TABLE RTELLIMUS (
    RTellId             INTEGER PRIMARY KEY,
    VastuvotuYksusID    INT NOT NULL REFERENCES YKSUS (YksusId),
    PatsientIsikId      INT REFERENCES ISIK (IsikId),
    Algus               DATETIME,
    AlgusMinutitTagasi  INT,
    Raviarst            NVARCHAR(200),
    triaaz              INT,
    HaigusjuhuOmadus633 VARCHAR(255),
    HaigusjuhuOmadus675 VARCHAR(255),
    HaigusjuhuOmadus689 VARCHAR(255),
    HaigusjuhuOmadus713 VARCHAR(255),
    Ohutegurid          BIT NOT NULL DEFAULT 0,
    TellimusInfo        VARCHAR(2000),
    OdeIsikunimi        NVARCHAR(200),
    Tellimus            VARCHAR(2000),
    OeNimi              NVARCHAR(200),
    Ruum                VARCHAR(255),
    Olek                SMALLINT NOT NULL DEFAULT 1,
    VRegi               DATETIME
);
CREATE INDEX RTELLIMUS_Yksus ON RTELLIMUS (VastuvotuYksusID, Olek);
