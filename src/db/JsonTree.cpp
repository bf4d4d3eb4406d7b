// JSON read with a stack of its own.
#include "db/JsonTree.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace JsonTree {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An object or an array being read, and (in an object) the key of the value that comes next.
struct Open {
    bool object = false;
    QJsonObject members;
    QJsonArray items;
    QString key;
};

// The one value of a short JSON text (a text, number, true, false or null), read by Qt.
bool ReadScalar(const QByteArray& text, QJsonValue* out)
{
    if (text.size() >= 2 && text.front() == '"' && !text.contains('\\')) {
        *out = QString::fromUtf8(text.constData() + 1, text.size() - 2);
        return true;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return false;
    *out = doc.array().first();
    return true;
}

} // namespace

bool ReadObject(const QByteArray& json, int maxDepth, QJsonObject* out)
{
    *out = {};
    const char* const s = json.constData();
    const qsizetype n = json.size();
    qsizetype i = 0;
    std::vector<Open> stack;
    QJsonValue done; // the whole text's value, once read
    bool finished = false;
    // expecting: a value, a key, or what follows a value (',' or the closing bracket)
    enum class Want { Value, Key, After } want = Want::Value;
    // hands a value read to the object or array it is in
    const auto put = [&](const QJsonValue& v) {
        if (stack.empty()) {
            done = v;
            finished = true;
        } else if (stack.back().object) {
            stack.back().members.insert(stack.back().key, v);
        } else {
            stack.back().items.append(v);
        }
        want = Want::After;
    };
    while (true) {
        while (i < n && IsBlank(s[i]))
            ++i;
        if (finished)
            break;
        if (i >= n)
            return false;
        const char c = s[i];
        if (want == Want::After) {
            if (stack.empty())
                return false;
            Open& top = stack.back();
            if (c == ',') {
                ++i;
                want = top.object ? Want::Key : Want::Value;
                continue;
            }
            if (c != (top.object ? '}' : ']'))
                return false;
            ++i;
            const QJsonValue v = top.object ? QJsonValue(top.members) : QJsonValue(top.items);
            stack.pop_back();
            put(v);
            continue;
        }
        // an empty object or array closes at once
        if (!stack.empty() && c == (stack.back().object ? '}' : ']')
            && (stack.back().object ? stack.back().members.isEmpty() : stack.back().items.isEmpty())
            && (want == Want::Key || !stack.back().object)) {
            want = Want::After;
            continue;
        }
        if (want == Want::Value && (c == '{' || c == '[')) {
            if (int(stack.size()) >= maxDepth)
                return false;
            stack.push_back({});
            stack.back().object = c == '{';
            want = c == '{' ? Want::Key : Want::Value;
            ++i;
            continue;
        }
        // a scalar: a text runs to its closing quote, anything else to the next delimiter
        qsizetype end = i;
        if (c == '"') {
            for (end = i + 1; end < n && s[end] != '"'; ++end)
                if (s[end] == '\\')
                    ++end;
            if (end >= n)
                return false;
            ++end;
        } else {
            while (end < n && !IsBlank(s[end]) && s[end] != ',' && s[end] != '}' && s[end] != ']' && s[end] != ':')
                ++end;
        }
        if (end == i)
            return false;
        QJsonValue v;
        if (!ReadScalar(json.mid(i, end - i), &v))
            return false;
        i = end;
        if (want == Want::Key) {
            if (!v.isString())
                return false;
            while (i < n && IsBlank(s[i]))
                ++i;
            if (i >= n || s[i] != ':')
                return false;
            ++i;
            stack.back().key = v.toString();
            want = Want::Value;
            continue;
        }
        put(v);
    }
    if (i != n || !done.isObject())
        return false;
    *out = done.toObject();
    return true;
}

} // namespace JsonTree
