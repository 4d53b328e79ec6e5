-- Translation table of the database store: one row per entry and language.
-- FORM and CLASS hold the empty text (never NULL) for items and messages.
CREATE TABLE IF NOT EXISTS qz_language (
    APPLICATION VARCHAR(255) NOT NULL DEFAULT '',
    LANGCODE    VARCHAR(10)  NOT NULL DEFAULT '',
    TYPE        VARCHAR(1)   NOT NULL DEFAULT '',
    FORM        VARCHAR(255) NOT NULL DEFAULT '',
    CLASS       VARCHAR(255) NOT NULL DEFAULT '',
    CONTROL     VARCHAR(255) NOT NULL DEFAULT '',
    TEXT        TEXT,
    DESCRIPTION TEXT,
    CHANGED     TIMESTAMP,
    PRIMARY KEY (APPLICATION, LANGCODE, FORM, CLASS, CONTROL, TYPE)
) WITHOUT ROWID;
