#include "db/PgFunctions.h"

#include "db/DbTypes.h"
#include "db/PgEngine.h"

#include <libpq-fe.h>

namespace PgFunctions {

const char* CreateScript()
{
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
)SQL";
}

void Ensure(CPgEngine& engine)
{
    try {
        pg_result* res = engine.Run(QStringLiteral("SELECT to_regprocedure('jet_datediff(text,text,text)') IS NULL"), {});
        const bool missing = PQntuples(res) > 0 && PQgetvalue(res, 0, 0)[0] == 't';
        PQclear(res);
        if (!missing)
            return;
        engine.ExecRaw(QStringLiteral("BEGIN; ") + QString::fromUtf8(CreateScript()) + QStringLiteral(" COMMIT"));
    } catch (const CDbException&) {
        engine.Rollback();
    }
}

} // namespace PgFunctions
