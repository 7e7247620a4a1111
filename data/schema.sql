-- Tables of the program's database. Every synchronised table has `key` (assigned on
-- insert, never reused), `upd` (change stamp) and `flag_deleted` (0 for a live row).
--
-- Change stamps: while the setting 'trg' is 'on', every insert and update stamps the
-- row. A stamp is the UTC time to the millisecond (never going backwards within this
-- database) followed by a per-database counter, both fixed width, so that stamps
-- strictly increase here and sort by time across databases, e.g.
-- 20261214T051403.207-0000000042. Rows stored from the server ('trg' 'off') keep the
-- stamps they arrived with.
--
-- The triggers that keep a local DELETE as a stamped change (flag_deleted = 1) and the
-- index question_pool (what the start of a test reads) are added by the upgrade of
-- src/engine/SchemaUpgrade.cpp, which also brings existing data files up to date
-- (PRAGMA user_version).

CREATE TABLE category (
    key INTEGER PRIMARY KEY AUTOINCREMENT,
    upd TEXT,
    flag_deleted INTEGER NOT NULL DEFAULT 0,
    name TEXT
);

CREATE TABLE subject (
    key INTEGER PRIMARY KEY AUTOINCREMENT,
    upd TEXT,
    flag_deleted INTEGER NOT NULL DEFAULT 0,
    name TEXT
);

CREATE TABLE question (
    key INTEGER PRIMARY KEY AUTOINCREMENT,
    upd TEXT,
    flag_deleted INTEGER NOT NULL DEFAULT 0,
    body TEXT,
    body_theory TEXT,
    body_ans TEXT,
    arr_key_category TEXT,
    key_subj INTEGER,
    picture TEXT
);
CREATE INDEX question_subject ON question(key_subj);

CREATE TABLE exam (
    key INTEGER PRIMARY KEY AUTOINCREMENT,
    upd TEXT,
    flag_deleted INTEGER NOT NULL DEFAULT 0,
    name TEXT,
    timeout INTEGER,
    num_questions INTEGER,
    key_category TEXT,
    arr_key_subj TEXT,
    num_q_ok INTEGER
);

CREATE TABLE book (
    key INTEGER PRIMARY KEY AUTOINCREMENT,
    upd TEXT,
    flag_deleted INTEGER NOT NULL DEFAULT 0,
    title TEXT,
    name TEXT,
    body TEXT,
    file TEXT
);
CREATE INDEX book_file ON book(file);

CREATE TABLE operator (
    key INTEGER PRIMARY KEY AUTOINCREMENT,
    upd TEXT,
    flag_deleted INTEGER NOT NULL DEFAULT 0,
    flag_main INTEGER NOT NULL DEFAULT 0,
    name TEXT,
    permits TEXT,
    password TEXT
);

CREATE TABLE session (
    key INTEGER PRIMARY KEY AUTOINCREMENT,
    upd TEXT,
    flag_deleted INTEGER NOT NULL DEFAULT 0,
    date_begin REAL,
    date_end REAL,
    num_q_all INTEGER,
    num_q_ok INTEGER,
    user_name TEXT,
    user_certificate TEXT,
    department TEXT,
    status INTEGER NOT NULL DEFAULT 0,
    name_exam TEXT
);
CREATE INDEX session_begin ON session(date_begin);

CREATE TABLE sett (
    param TEXT NOT NULL UNIQUE,
    value TEXT
);

-- State of the change stamps: the last time used and the counter.
CREATE TABLE zq_stamp (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    time TEXT NOT NULL,
    counter INTEGER NOT NULL
);
INSERT INTO zq_stamp (id, time, counter) VALUES (1, '', 0);

-- Stamping triggers. The update trigger skips the stamping update itself.

CREATE TRIGGER category_stamp_insert AFTER INSERT ON category
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on'
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE category SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
CREATE TRIGGER category_stamp_update AFTER UPDATE ON category
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' AND NEW.upd IS OLD.upd
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE category SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;

CREATE TRIGGER subject_stamp_insert AFTER INSERT ON subject
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on'
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE subject SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
CREATE TRIGGER subject_stamp_update AFTER UPDATE ON subject
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' AND NEW.upd IS OLD.upd
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE subject SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;

CREATE TRIGGER exam_stamp_insert AFTER INSERT ON exam
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on'
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE exam SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
CREATE TRIGGER exam_stamp_update AFTER UPDATE ON exam
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' AND NEW.upd IS OLD.upd
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE exam SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;

CREATE TRIGGER question_stamp_insert AFTER INSERT ON question
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on'
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE question SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
CREATE TRIGGER question_stamp_update AFTER UPDATE ON question
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' AND NEW.upd IS OLD.upd
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE question SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;

CREATE TRIGGER session_stamp_insert AFTER INSERT ON session
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on'
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE session SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
CREATE TRIGGER session_stamp_update AFTER UPDATE ON session
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' AND NEW.upd IS OLD.upd
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE session SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;

CREATE TRIGGER operator_stamp_insert AFTER INSERT ON operator
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on'
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE operator SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
CREATE TRIGGER operator_stamp_update AFTER UPDATE ON operator
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' AND NEW.upd IS OLD.upd
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE operator SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;

CREATE TRIGGER book_stamp_insert AFTER INSERT ON book
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on'
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE book SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
CREATE TRIGGER book_stamp_update AFTER UPDATE ON book
WHEN (SELECT value FROM sett WHERE param = 'trg') = 'on' AND NEW.upd IS OLD.upd
BEGIN
    UPDATE zq_stamp SET counter = counter + 1,
        time = max(time, strftime('%Y%m%dT%H%M%f', 'now'));
    UPDATE book SET upd = (SELECT time || '-' || printf('%010d', counter) FROM zq_stamp)
        WHERE key = NEW.key;
END;
