/*
 * Looks a part up by name, checks its declared size against the caller's limit before allocating
 * anything, then reads in a loop until that size is reached.
 */
#include "common/ZipPart.h"

QByteArray ReadZipPart(zip_t* zip, const QString& name, zip_uint64_t maxBytes, bool* ok)
{
    *ok = false;
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return {};
    zip_stat_t st;
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > maxBytes)
        return {};
    zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f)
        return {};
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t got = 0;
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(f, bytes.data() + got, st.size - zip_uint64_t(got));
        if (n <= 0)
            break;
        got += n;
    }
    zip_fclose(f);
    // A part that ends early or fails while being read is dropped whole.
    if (got != zip_int64_t(st.size))
        return {};
    *ok = true;
    return bytes;
}
