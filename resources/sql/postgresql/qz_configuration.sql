-- Configuration tree: one row per node (DATATYPE 'TREE') or value, each below the node PARENTID
-- (the empty text at the top level). CHANGEUSER and CHANGEDATE hold the last tracked change.
CREATE TABLE IF NOT EXISTS qz_configuration (
    ID         VARCHAR(32) NOT NULL PRIMARY KEY,
    PARENTID   VARCHAR(32) DEFAULT '',
    KEYNAME    TEXT        NOT NULL DEFAULT '',
    DIMENSION  TEXT,
    DATATYPE   VARCHAR(32),
    KEYVALUE   TEXT,
    CHANGEUSER VARCHAR(255),
    CHANGEDATE TIMESTAMP
);
CREATE INDEX IF NOT EXISTS qz_configuration_parent ON qz_configuration (PARENTID, KEYNAME);
