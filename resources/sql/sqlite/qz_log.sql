-- Document log: one row per document event; optional columns META_<name> hold meta fields of the
-- event's document. qz_meta holds every meta field of a document, one row each.
CREATE TABLE IF NOT EXISTS qz_log (
    DOCID        VARCHAR(32),
    STACKID      VARCHAR(32),
    CREATIONDATE TIMESTAMP,
    USERNAME     VARCHAR(255),
    SERVICE      VARCHAR(255),
    APPLICATION  VARCHAR(255),
    HOST         VARCHAR(255),
    LOGTYPE      VARCHAR(32),
    LOGTEXT      TEXT
);
CREATE INDEX IF NOT EXISTS qz_log_doc ON qz_log (DOCID);
CREATE INDEX IF NOT EXISTS qz_log_date ON qz_log (CREATIONDATE);
CREATE TABLE IF NOT EXISTS qz_meta (
    DOCID      VARCHAR(32),
    FIELDNAME  VARCHAR(255),
    FIELDVALUE TEXT
);
CREATE INDEX IF NOT EXISTS qz_meta_doc ON qz_meta (DOCID);
