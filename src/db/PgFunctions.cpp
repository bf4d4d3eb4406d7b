/*
 * Builds one SQL script that gives a PostgreSQL database the jet_ helpers (numbers, texts, dates,
 * Format, mixed-type plus and minus) and renews older key-sync triggers, then runs it through an
 * engine. FunctionScript holds the definitions as fixed text; KeySyncRenewal wraps the trigger
 * format from PgDialect in a DO block. CreateScript joins the two once, definitions first, into a
 * static buffer, and Install decodes that buffer and hands it over in one call. Inside the script
 * many helpers lean on a few common ones: jet_text for the text form of a value, jet_count for
 * whole-number arguments, jet_todate for dates.
 */
#include "db/PgFunctions.h"

#include "db/DbTypes.h"
#include "db/PgDialect.h"
#include "db/PgEngine.h"


namespace PgFunctions {

namespace {

// The order of the definitions matters: by default the server checks the body of a LANGUAGE sql
// function when it is created, so what it calls must stand above it, as jet_count and the numeric
// jet_left stand before the text jet_left. PL/pgSQL bodies look up their calls when they run,
// which is why jet_plusdays may use jet_todate from further down. CREATE OR REPLACE matches on
// name and argument types, so a changed argument list adds an overload beside the old one, and a
// changed return type is refused until the old function is dropped.
const char* FunctionScript()
{
    // Halves in jet_round go to the even neighbour: 2.5 truncates to 2, which is even and stays,
    // while 3.5 truncates to 3 and moves to 4. jet_instr searches the tail and shifts back: from
    // 3, 'a' in 'abcabc' is at 2 of 'cabc', giving 2 + 3 - 1 = 4. jet_datediff counts hour
    // boundaries, so 10:59 to 11:01 is 1. jet_formatnumber groups thousands on reversed digits:
    // 1234 becomes 4321, then 432,1, then 1,234. Backslashes reach the server unchanged from this
    // raw literal, so patterns are written with single ones.
    return R"SQL(
CREATE OR REPLACE FUNCTION jet_val(s text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE t text; m text;
BEGIN
    IF s IS NULL THEN RETURN NULL; END IF;
    t := regexp_replace(s, '[ \t\r\n]', '', 'g');
    IF upper(left(t, 2)) = '&H' THEN
        m := (regexp_match(upper(t), '^&H([0-9A-F]{1,15})'))[1];
        IF m IS NULL THEN RETURN 0; END IF;
        RETURN ('x' || lpad(m, 16, '0'))::bit(64)::bigint;
    END IF;
    m := (regexp_match(t, '^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?'))[1];
    IF m IS NULL THEN
        m := (regexp_match(t, '^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)'))[1];
    END IF;
    RETURN coalesce(m::double precision, 0);
END $f$;
CREATE OR REPLACE FUNCTION jet_val(x double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$
    SELECT x
$f$;
CREATE OR REPLACE FUNCTION jet_round(x double precision, n integer DEFAULT 0) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE s numeric; w numeric;
BEGIN
    IF x IS NULL OR n IS NULL THEN RETURN NULL; END IF;
    s := x::numeric * power(10::numeric, n);
    w := trunc(s);
    IF abs(s - w) = 0.5 THEN
        IF mod(w, 2) <> 0 THEN w := w + sign(s); END IF;
    ELSE
        w := round(s);
    END IF;
    RETURN (w / power(10::numeric, n))::double precision;
END $f$;
CREATE OR REPLACE FUNCTION jet_instr(st bigint, a text, b text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$
    SELECT CASE WHEN st IS NULL OR a IS NULL OR b IS NULL THEN NULL
                WHEN st < 1 THEN NULL
                WHEN strpos(substr(a, st::integer), b) = 0 THEN 0
                ELSE strpos(substr(a, st::integer), b) + st - 1 END
$f$;
CREATE OR REPLACE FUNCTION jet_datediff(unit text, a timestamp, b timestamp) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE u text := lower(unit); da date := a::date; db date := b::date;
BEGIN
    IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
    CASE u
    WHEN 'd', 'y' THEN RETURN db - da;
    WHEN 'w' THEN RETURN trunc((db - da) / 7.0);
    WHEN 'ww' THEN RETURN ((db - extract(dow FROM db)::integer) - (da - extract(dow FROM da)::integer)) / 7;
    WHEN 'm' THEN RETURN (extract(year FROM b) - extract(year FROM a)) * 12 + extract(month FROM b) - extract(month FROM a);
    WHEN 'q' THEN RETURN (extract(year FROM b) - extract(year FROM a)) * 4
                       + (extract(month FROM b)::integer - 1) / 3 - (extract(month FROM a)::integer - 1) / 3;
    WHEN 'yyyy' THEN RETURN extract(year FROM b) - extract(year FROM a);
    WHEN 'h' THEN RETURN floor(extract(epoch FROM date_trunc('hour', b)) / 3600) - floor(extract(epoch FROM date_trunc('hour', a)) / 3600);
    WHEN 'n' THEN RETURN floor(extract(epoch FROM date_trunc('minute', b)) / 60) - floor(extract(epoch FROM date_trunc('minute', a)) / 60);
    WHEN 's' THEN RETURN floor(extract(epoch FROM b)) - floor(extract(epoch FROM a));
    ELSE RAISE EXCEPTION 'DateDiff: 不支持的时间单位“%”', unit;
    END CASE;
END $f$;
CREATE OR REPLACE FUNCTION jet_datediff(unit text, a text, b text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$
    SELECT jet_datediff(unit, a::timestamp, b::timestamp)
$f$;
-- Jet's text form of a value: numbers without trailing zeros (15 digits), yes/no as -1 and
-- 0, a stored date at midnight as its day.
CREATE OR REPLACE FUNCTION jet_text(v anycompatible) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE t text;
BEGIN
    IF v IS NULL THEN RETURN NULL; END IF;
    IF pg_typeof(v) IN ('double precision'::regtype, 'real'::regtype, 'numeric'::regtype) THEN
        RETURN trim_scale(v::text::double precision::numeric)::text;
    ELSIF pg_typeof(v) = 'boolean'::regtype THEN
        RETURN CASE WHEN v::text::boolean THEN '-1' ELSE '0' END;
    ELSIF pg_typeof(v) IN ('timestamp without time zone'::regtype, 'timestamp with time zone'::regtype) THEN
        t := to_char(v::text::timestamp, 'YYYY-MM-DD HH24:MI:SS');
    ELSE
        t := v::text;
    END IF;
    IF t ~ '^\d{4}-\d{2}-\d{2} 00:00:00$' THEN RETURN left(t, 10); END IF;
    RETURN t;
END $f$;
-- a & b & …: null only when every part is null
CREATE OR REPLACE FUNCTION jet_concat(VARIADIC p text[]) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT CASE WHEN bool_and(x IS NULL) THEN NULL ELSE string_agg(coalesce(x, ''), '' ORDER BY i) END
    FROM unnest(p) WITH ORDINALITY AS u(x, i)
$f$;
-- the condition of IIf: a truth value, or a number (0 is false), or null (false)
CREATE OR REPLACE FUNCTION jet_true(v anycompatible) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF v IS NULL THEN RETURN false; END IF;
    IF pg_typeof(v) = 'boolean'::regtype THEN RETURN v::text::boolean; END IF;
    BEGIN
        RETURN v::text::double precision <> 0;
    EXCEPTION WHEN others THEN
        RAISE EXCEPTION 'IIf: 条件“%”类型不匹配', v::text;
    END;
END $f$;
-- a whole number argument (lengths, positions)
CREATE OR REPLACE FUNCTION jet_count(fn text, n double precision) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF n IS NULL THEN RETURN NULL; END IF;
    IF abs(n) > 2147483647 THEN RAISE EXCEPTION '%: 数值“%”过大', fn, n; END IF;
    RETURN round(n)::integer;
END $f$;
CREATE OR REPLACE FUNCTION jet_count(fn text, n text) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE d double precision;
BEGIN
    IF n IS NULL THEN RETURN NULL; END IF;
    BEGIN
        d := n::double precision;
    EXCEPTION WHEN others THEN
        RAISE EXCEPTION '%: 参数“%”不是数字', fn, n;
    END;
    RETURN jet_count(fn, d);
END $f$;
CREATE OR REPLACE FUNCTION jet_left(v anycompatible, n double precision) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE k integer := jet_count('Left', n);
BEGIN
    IF k < 0 THEN RAISE EXCEPTION 'Left: 长度不能为负数'; END IF;
    RETURN left(jet_text(v), k);
END $f$;
CREATE OR REPLACE FUNCTION jet_left(v anycompatible, n text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT jet_left(v, jet_count('Left', n)::double precision)
$f$;
CREATE OR REPLACE FUNCTION jet_right(v anycompatible, n double precision) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE k integer := jet_count('Right', n);
BEGIN
    IF k < 0 THEN RAISE EXCEPTION 'Right: 长度不能为负数'; END IF;
    IF k = 0 THEN RETURN CASE WHEN v IS NULL THEN NULL ELSE '' END; END IF;
    RETURN right(jet_text(v), k);
END $f$;
CREATE OR REPLACE FUNCTION jet_right(v anycompatible, n text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT jet_right(v, jet_count('Right', n)::double precision)
$f$;
CREATE OR REPLACE FUNCTION jet_mid(v anycompatible, st double precision, n double precision DEFAULT NULL)
RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE s integer := jet_count('Mid', st); k integer := jet_count('Mid', n);
BEGIN
    IF s < 1 OR k < 0 THEN RAISE EXCEPTION 'Mid: 起始位置须从1开始，长度不能为负数'; END IF;
    IF n IS NULL THEN RETURN substr(jet_text(v), s); END IF;
    RETURN substr(jet_text(v), s, k);
END $f$;
CREATE OR REPLACE FUNCTION jet_len(v anycompatible) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$
    SELECT length(jet_text(v))
$f$;
-- CDbl: a number, or the number a text holds
CREATE OR REPLACE FUNCTION jet_cdbl(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$
    SELECT v
$f$;
CREATE OR REPLACE FUNCTION jet_cdbl(v text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF v IS NULL THEN RETURN NULL; END IF;
    RETURN btrim(v)::double precision;
EXCEPTION WHEN others THEN
    RAISE EXCEPTION 'CDbl: “%”不是数字', v;
END $f$;
-- "+" and "-" with a text or a date among the operands, as the classic dialect reads them:
-- a date and days give a date, two dates their distance in days, two texts are joined, a
-- text that holds a number counts as that number; anything else is a type mismatch.
CREATE OR REPLACE FUNCTION jet_isdate(t text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$
    SELECT t ~ '^\s*\d{1,4}[-/.]\d{1,2}[-/.]\d{1,2}( +\d{1,2}:\d{1,2}(:\d{1,2})?)?\s*$'
$f$;
CREATE OR REPLACE FUNCTION jet_plusdays(d text, days double precision) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE r timestamp;
BEGIN
    IF abs(days) > 3700000 THEN RAISE EXCEPTION '类型不匹配: 结果超出日期范围'; END IF;
    r := jet_todate('+', d) + make_interval(secs => round(days * 86400));
    IF extract(year FROM r) > 9999 OR extract(year FROM r) < 100 THEN
        RAISE EXCEPTION '类型不匹配: 结果超出日期范围';
    END IF;
    RETURN to_char(r, 'YYYY-MM-DD HH24:MI:SS');
END $f$;
CREATE OR REPLACE FUNCTION jet_number(t text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    RETURN btrim(t)::double precision;
EXCEPTION WHEN others THEN
    RETURN NULL;
END $f$;
CREATE OR REPLACE FUNCTION jet_add(a text, b text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
    IF jet_isdate(a) AND jet_isdate(b) THEN RAISE EXCEPTION '类型不匹配: 两个日期不能相加'; END IF;
    RETURN a || b;
END $f$;
CREATE OR REPLACE FUNCTION jet_sub(a text, b text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
    IF jet_isdate(a) AND jet_isdate(b) THEN
        RETURN extract(epoch FROM jet_todate('-', a) - jet_todate('-', b)) / 86400.0;
    END IF;
    IF jet_number(a) IS NULL OR jet_number(b) IS NULL THEN
        RAISE EXCEPTION '类型不匹配: % - %', a, b;
    END IF;
    RETURN jet_number(a) - jet_number(b);
END $f$;
CREATE OR REPLACE FUNCTION jet_addsub(a text, b double precision, sub boolean) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
    IF jet_isdate(a) THEN RETURN jet_plusdays(a, CASE WHEN sub THEN -b ELSE b END); END IF;
    IF jet_number(a) IS NULL THEN
        RAISE EXCEPTION '类型不匹配: % % %', a, CASE WHEN sub THEN '-' ELSE '+' END, jet_text(b);
    END IF;
    RETURN jet_text(CASE WHEN sub THEN jet_number(a) - b ELSE jet_number(a) + b END);
END $f$;
CREATE OR REPLACE FUNCTION jet_add(a text, b double precision) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT jet_addsub(a, b, false)
$f$;
CREATE OR REPLACE FUNCTION jet_sub(a text, b double precision) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT jet_addsub(a, b, true)
$f$;
CREATE OR REPLACE FUNCTION jet_add(a double precision, b text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT jet_addsub(b, a, false)
$f$;
CREATE OR REPLACE FUNCTION jet_sub(a double precision, b text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
    IF jet_number(b) IS NULL THEN RAISE EXCEPTION '类型不匹配: % - %', jet_text(a), b; END IF;
    RETURN a - jet_number(b);
END $f$;
CREATE OR REPLACE FUNCTION jet_add(a double precision, b double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $f$
    SELECT a + b
$f$;
CREATE OR REPLACE FUNCTION jet_sub(a double precision, b double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $f$
    SELECT a - b
$f$;
-- Format of dates: the classic tokens (y, m, d, h, n, s runs, aaa/aaaa weekdays, AM/PM, A/P,
-- AMPM, "texts" and \c), m after an hour counting minutes
CREATE OR REPLACE FUNCTION jet_formatdate(d timestamp, pat text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    up text := upper(pat); out text := ''; i integer := 1; len integer := length(pat); c text; n integer;
    twelve boolean := upper(pat) LIKE '%AM/PM%' OR upper(pat) LIKE '%A/P%' OR upper(pat) LIKE '%AMPM%';
    hr integer; afterHour boolean := false; j integer;
    days text[] := ARRAY['日','一','二','三','四','五','六'];
    months text[] := ARRAY['一','二','三','四','五','六','七','八','九','十','十一','十二'];
BEGIN
    hr := extract(hour FROM d);
    IF twelve THEN hr := CASE WHEN hr % 12 = 0 THEN 12 ELSE hr % 12 END; END IF;
    WHILE i <= len LOOP
        c := substr(pat, i, 1);
        IF c = '"' THEN
            j := strpos(substr(pat, i + 1), '"');
            IF j = 0 THEN out := out || substr(pat, i + 1); EXIT; END IF;
            out := out || substr(pat, i + 1, j - 1);
            i := i + j + 1;
            CONTINUE;
        ELSIF c = '\' AND i < len THEN
            out := out || substr(pat, i + 1, 1); i := i + 2; CONTINUE;
        ELSIF substr(up, i, 5) = 'AM/PM' THEN
            out := out || CASE WHEN extract(hour FROM d) < 12 THEN substr(pat, i, 2) ELSE substr(pat, i + 3, 2) END;
            i := i + 5; CONTINUE;
        ELSIF substr(up, i, 4) = 'AMPM' THEN
            out := out || CASE WHEN extract(hour FROM d) < 12 THEN '上午' ELSE '下午' END; i := i + 4; CONTINUE;
        ELSIF substr(up, i, 3) = 'A/P' THEN
            out := out || CASE WHEN extract(hour FROM d) < 12 THEN substr(pat, i, 1) ELSE substr(pat, i + 2, 1) END;
            i := i + 3; CONTINUE;
        END IF;
        n := 1;
        WHILE i + n <= len AND lower(substr(pat, i + n, 1)) = lower(c) LOOP n := n + 1; END LOOP;
        CASE lower(c)
        WHEN 'y' THEN
            IF n >= 3 THEN out := out || lpad(extract(year FROM d)::text, 4, '0'); n := least(n, 4);
            ELSIF n = 2 THEN out := out || lpad((extract(year FROM d)::integer % 100)::text, 2, '0');
            ELSE out := out || extract(doy FROM d)::text; END IF;
            afterHour := false;
        WHEN 'm' THEN
            n := least(n, 4);
            IF afterHour AND n <= 2 THEN
                out := out || CASE WHEN n = 2 THEN to_char(d, 'MI') ELSE extract(minute FROM d)::text END;
            ELSIF n = 1 THEN out := out || extract(month FROM d)::text;
            ELSIF n = 2 THEN out := out || to_char(d, 'MM');
            ELSIF n = 3 THEN out := out || extract(month FROM d)::text || '月';
            ELSE out := out || months[extract(month FROM d)::integer] || '月'; END IF;
            afterHour := false;
        WHEN 'd' THEN
            n := least(n, 6);
            IF n = 1 THEN out := out || extract(day FROM d)::text;
            ELSIF n = 2 THEN out := out || to_char(d, 'DD');
            ELSIF n = 3 THEN out := out || '周' || days[extract(dow FROM d)::integer + 1];
            ELSIF n = 4 THEN out := out || '星期' || days[extract(dow FROM d)::integer + 1];
            ELSIF n = 5 THEN out := out || to_char(d, 'YYYY-MM-DD');
            ELSE out := out || to_char(d, 'FMYYYY"年"FMMM"月"FMDD"日"'); END IF;
            afterHour := false;
        WHEN 'a' THEN
            IF n >= 3 THEN
                n := least(n, 4);
                out := out || CASE WHEN n = 4 THEN '星期' ELSE '' END || days[extract(dow FROM d)::integer + 1];
            ELSE
                out := out || c; n := 1;
            END IF;
        WHEN 'h' THEN
            n := least(n, 2);
            out := out || CASE WHEN n = 2 THEN lpad(hr::text, 2, '0') ELSE hr::text END;
            afterHour := true;
        WHEN 'n' THEN
            n := least(n, 2);
            out := out || CASE WHEN n = 2 THEN to_char(d, 'MI') ELSE extract(minute FROM d)::text END;
            afterHour := false;
        WHEN 's' THEN
            n := least(n, 2);
            out := out || CASE WHEN n = 2 THEN to_char(d, 'SS') ELSE floor(extract(second FROM d))::text END;
            afterHour := false;
        WHEN 'q' THEN
            n := 1; out := out || extract(quarter FROM d)::text;
        ELSE
            n := 1; out := out || c;
        END CASE;
        i := i + n;
    END LOOP;
    RETURN out;
END $f$;
-- Format of numbers: a positive and a negative section, literal texts around the digits,
-- 0 and # places, thousands groups, %, and E+00 / E-00
CREATE OR REPLACE FUNCTION jet_formatnumber(x double precision, patIn text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    secs text[] := string_to_array(patIn, ';'); pat text; neg boolean := x < 0; m text[];
    pre text; core text; post text; ip text; dp text; mindig integer; decmin integer; decmax integer;
    v numeric; r text; e integer := 0; expo text := NULL; expdigits integer; mant numeric;
BEGIN
    pat := secs[1];
    IF neg AND array_length(secs, 1) >= 2 AND secs[2] <> '' THEN pat := secs[2]; neg := false; END IF;
    x := abs(x);
    m := regexp_match(pat, '^([^0#.]*)([0#,]*(?:\.[0#]*)?)(?:([Ee][+-])(0+))?(.*)$');
    IF m IS NULL OR m[2] = '' THEN RETURN pat; END IF;
    pre := replace(m[1], '"', ''); core := m[2]; post := replace(m[5], '"', '');
    IF position('%' IN post) > 0 OR position('%' IN pre) > 0 THEN x := x * 100; END IF;
    ip := split_part(core, '.', 1); dp := split_part(core, '.', 2);
    mindig := length(ip) - length(replace(ip, '0', ''));
    decmax := length(dp); decmin := length(dp) - length(replace(dp, '0', ''));
    v := x::numeric;
    IF m[3] IS NOT NULL THEN
        IF v <> 0 THEN
            e := floor(log(v))::integer;
            mant := round(v / power(10::numeric, e), decmax);
            IF mant >= 10 THEN e := e + 1; mant := round(v / power(10::numeric, e), decmax); END IF;
            v := mant;
        END IF;
        expdigits := length(m[4]);
        expo := upper(left(m[3], 1)) || CASE WHEN e < 0 THEN '-' WHEN m[3] LIKE '%+' THEN '+' ELSE '' END
                || lpad(abs(e)::text, expdigits, '0');
    END IF;
    v := round(v, decmax);
    r := trunc(v)::text;
    IF r = '0' AND mindig = 0 THEN r := ''; END IF;
    r := lpad(r, greatest(mindig, length(r)), '0');
    IF position(',' IN ip) > 0 AND length(r) > 3 THEN
        r := reverse(regexp_replace(reverse(r), '(\d{3})(?=\d)', '\1,', 'g'));
    END IF;
    IF decmax > 0 THEN
        dp := rpad(substr(split_part((v - trunc(v))::text, '.', 2), 1, decmax), decmax, '0');
        WHILE length(dp) > decmin AND right(dp, 1) = '0' LOOP dp := left(dp, length(dp) - 1); END LOOP;
        IF dp <> '' THEN r := r || '.' || dp; END IF;
    END IF;
    r := pre || r || coalesce(expo, '') || post;
    IF neg AND v <> 0 THEN r := '-' || r; END IF;
    RETURN r;
END $f$;
CREATE OR REPLACE FUNCTION jet_format(v anycompatible, pat text DEFAULT NULL) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE named text := lower(btrim(coalesce(pat, ''))); t text; num double precision; isnum boolean;
BEGIN
    IF v IS NULL THEN RETURN NULL; END IF;
    IF named IN ('', 'general number') THEN RETURN jet_text(v); END IF;
    isnum := pg_typeof(v) IN ('double precision'::regtype, 'real'::regtype, 'numeric'::regtype, 'integer'::regtype,
                              'bigint'::regtype, 'smallint'::regtype);
    t := jet_text(v);
    IF NOT isnum AND jet_isdate(t) THEN
        RETURN jet_formatdate(jet_todate('Format', t), CASE named
            WHEN 'general date' THEN 'yyyy-mm-dd hh:nn:ss' WHEN 'long date' THEN 'yyyy年m月d日'
            WHEN 'short date' THEN 'yyyy-mm-dd' WHEN 'medium date' THEN 'yyyy-mm-dd'
            WHEN 'long time' THEN 'hh:nn:ss' WHEN 'medium time' THEN 'hh:nn AMPM' WHEN 'short time' THEN 'hh:nn'
            ELSE pat END);
    END IF;
    num := CASE WHEN isnum THEN v::text::double precision ELSE jet_number(t) END;
    IF num IS NULL THEN RETURN t; END IF;
    RETURN jet_formatnumber(num, CASE named
        WHEN 'standard' THEN '#,##0.00' WHEN 'fixed' THEN '0.00' WHEN 'percent' THEN '0.00%'
        WHEN 'currency' THEN '￥#,##0.00;￥-#,##0.00' WHEN 'scientific' THEN '0.00E+00' ELSE pat END);
END $f$;
-- a value as a date: stored date texts and the date forms the program accepts
CREATE OR REPLACE FUNCTION jet_todate(fn text, v anycompatible) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE t text;
BEGIN
    IF v IS NULL THEN RETURN NULL; END IF;
    IF pg_typeof(v) IN ('timestamp without time zone'::regtype, 'timestamp with time zone'::regtype, 'date'::regtype) THEN
        RETURN v::text::timestamp;
    END IF;
    t := btrim(v::text);
    IF t !~ '^\d{1,4}[-/.]\d{1,2}[-/.]\d{1,2}( +\d{1,2}:\d{1,2}(:\d{1,2})?)?$' THEN
        RAISE EXCEPTION '%: “%”不是日期', fn, t;
    END IF;
    BEGIN
        RETURN to_timestamp(regexp_replace(t, '[/.]', '-', 'g'), 'YYYY-MM-DD HH24:MI:SS')::timestamp;
    EXCEPTION WHEN others THEN
        RAISE EXCEPTION '%: “%”不是日期', fn, t;
    END;
END $f$;
CREATE OR REPLACE FUNCTION jet_datepart(unit text, v anycompatible) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE d timestamp := jet_todate('DatePart', v);
BEGIN
    IF d IS NULL THEN RETURN NULL; END IF;
    CASE lower(unit)
    WHEN 'yyyy' THEN RETURN extract(year FROM d);
    WHEN 'q' THEN RETURN extract(quarter FROM d);
    WHEN 'm' THEN RETURN extract(month FROM d);
    WHEN 'd' THEN RETURN extract(day FROM d);
    WHEN 'y' THEN RETURN extract(doy FROM d);
    WHEN 'w' THEN RETURN extract(dow FROM d) + 1;
    WHEN 'ww' THEN RETURN (extract(doy FROM d)::integer + extract(dow FROM date_trunc('year', d))::integer - 1) / 7 + 1;
    WHEN 'h' THEN RETURN extract(hour FROM d);
    WHEN 'n' THEN RETURN extract(minute FROM d);
    WHEN 's' THEN RETURN floor(extract(second FROM d));
    ELSE RAISE EXCEPTION 'DatePart: 不支持的时间单位“%”', unit;
    END CASE;
END $f$;
-- DateAdd: the stored form of the result; whole units as the classic function counts them
CREATE OR REPLACE FUNCTION jet_dateadd(unit text, n double precision, v anycompatible) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE d timestamp := jet_todate('DateAdd', v); r timestamp; k integer;
BEGIN
    IF d IS NULL OR n IS NULL THEN RETURN NULL; END IF;
    IF abs(n) > 10000000 THEN RAISE EXCEPTION 'DateAdd: 结果超出日期范围'; END IF;
    k := trunc(n)::integer;
    CASE lower(unit)
    WHEN 'yyyy' THEN r := d + make_interval(years => k);
    WHEN 'q' THEN r := d + make_interval(months => 3 * k);
    WHEN 'm' THEN r := d + make_interval(months => k);
    WHEN 'd', 'y', 'w' THEN r := d + make_interval(days => k);
    WHEN 'ww' THEN r := d + make_interval(weeks => k);
    WHEN 'h' THEN r := d + make_interval(hours => k);
    WHEN 'n' THEN r := d + make_interval(mins => k);
    WHEN 's' THEN r := d + make_interval(secs => k);
    ELSE RAISE EXCEPTION 'DateAdd: 不支持的时间单位“%”', unit;
    END CASE;
    IF extract(year FROM r) > 9999 OR extract(year FROM r) < 100 THEN
        RAISE EXCEPTION 'DateAdd: 结果超出日期范围';
    END IF;
    RETURN to_char(r, 'YYYY-MM-DD HH24:MI:SS');
END $f$;
)SQL";
}

// Key-sync triggers made before their condition named the sequence itself (it looked the
// sequence up by the table's name for every row inserted) are made again.
QString KeySyncRenewal()
{
    // Triggers are picked by a name ending in _keysync (the backslash keeps the underscore from
    // matching any character) and a definition that still calls pg_get_serial_sequence.
    // pg_table_is_visible matters because the DROP names the table without its schema. A table
    // with no identity column leaves col null and is skipped before the DROP, so its trigger
    // stays. quote_ident is needed since pg_get_serial_sequence parses its table argument as an
    // identifier, folding case, but takes the column name as is. The format constant is set
    // between single quotes without escaping, and receives trigger, table, column, sequence and
    // column in that order.
    return QStringLiteral(R"SQL(
DO $k$
DECLARE r record; col text;
BEGIN
    FOR r IN SELECT t.tgname, t.tgrelid, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid
             WHERE t.tgname LIKE '%\_keysync' AND pg_table_is_visible(c.oid)
               AND pg_get_triggerdef(t.oid) LIKE '%pg_get_serial_sequence%' LOOP
        SELECT a.attname INTO col FROM pg_attribute a
         WHERE a.attrelid = r.tgrelid AND a.attidentity <> '' AND NOT a.attisdropped LIMIT 1;
        CONTINUE WHEN col IS NULL;
        EXECUTE format('DROP TRIGGER %I ON %I', r.tgname, r.relname);
        EXECUTE format(%1, r.tgname, r.relname, col, pg_get_serial_sequence(quote_ident(r.relname), col), col);
    END LOOP;
END $k$;
)SQL")
        .arg(QLatin1Char('\'') + QString::fromLatin1(PgDialect::kKeySyncTriggerFormat) + QLatin1Char('\''));
}

} // namespace

// The returned pointer belongs to a static inside the function: the same one comes back on every
// call, it stays valid until the program's statics are destroyed, and the caller must not free it.
// The text is zero-terminated and holds many statements. Function bodies contain semicolons
// between their $f$ or $k$ marks, so a caller that split the script at semicolons would cut them
// apart. The script is written to be run again on a database that has the functions: definitions
// are replaced, and the renewal picks only triggers whose definition still holds the lookup it
// searches for.
const char* CreateScript()
{
    // A static local is initialised at the first call only, and C++ makes concurrent first callers
    // wait for it, so no lock is needed here. It has to be static: constData of a plain local
    // would point into memory freed on return. toUtf8 brings the renewal to the encoding the
    // definitions need, whose Chinese messages and date words must already be UTF-8 in the
    // compiled literal. The halves join without a separator because the first ends with the
    // semicolon and line break after its last $f$; a definition added at the end must keep that
    // semicolon.
    static const QByteArray script = QByteArray(FunctionScript()) + KeySyncRenewal().toUtf8();
    return script.constData();
}

// There is no handling here, so whatever the engine throws goes straight to the caller; the engine
// is borrowed for the call and not kept. The script names its functions without a schema, so they
// land in the first usable schema of the connection's search path. The connected role needs the
// right to create functions there and must own those it replaces. Where an old key-sync trigger is
// found, it must also own that trigger's table, since PostgreSQL lets only the owner drop a
// trigger.
void Install(CPgEngine& engine)
{
    // Decoding as UTF-8 matches what CreateScript returns; reading the bytes as Latin-1 would
    // spoil words such as 上午 and 星期 that jet_formatdate writes into its results, not just the
    // error messages. The script has to reach the server as it stands: it holds ?, % and :: in its
    // patterns, format strings and casts, which a step that fills in placeholders could take for
    // marks of its own.
    engine.ExecRaw(QString::fromUtf8(CreateScript()));
}

} // namespace PgFunctions
