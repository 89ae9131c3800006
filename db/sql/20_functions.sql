-- Functions of the database. A scalar function is one expression, a table
-- function one SELECT; the engine expands both in place.

CREATE FUNCTION fn_LeiaSisestajaID()
RETURNS INT
AS
RETURN ISNULL((SELECT k.IsikId FROM KASUTAJA k
               WHERE k.LoginNimi = SYSTEM_USER AND k.VRegi IS NULL AND k.IsikId IS NOT NULL), 0)
GO

-- The institution a unit belongs to: the unit itself when it is an institution.
CREATE FUNCTION fn_LeiaRaviasutusID(@YksusID INT)
RETURNS INT
AS
RETURN (SELECT ISNULL(y.RaviasutusId, y.YksusId) FROM YKSUS y WHERE y.YksusId = @YksusID)
GO

CREATE FUNCTION fn_serveriTyyp()
RETURNS NVARCHAR(128)
AS
RETURN SERVERPROPERTY('Edition')
GO

CREATE FUNCTION fn_LeiaKasutaja(@LoginNimi NVARCHAR(128))
RETURNS TABLE
AS
RETURN SELECT k.KasutID, k.LoginNimi, k.IsikId FROM KASUTAJA k WHERE k.LoginNimi = @LoginNimi AND k.VRegi IS NULL
GO
