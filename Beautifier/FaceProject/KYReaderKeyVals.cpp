/*
 * Holds two-character keys with 16-bit values in one vector that both add and read append to, so
 * stream order is kept and a repeated key resolves to its earliest entry.
 */
#include "Beautifier/FaceProject/KYReaderKeyVals.h"

#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

void KYReaderKeyVals::add(const char* key, unsigned short value)
{
    if (!key)
        return;
    KeyVal kv;
    kv.key[0] = key[0];
    kv.key[1] = key[0] != 0 ? key[1] : 0;
    kv.value = value;
    entries.push_back(kv);
}

bool KYReaderKeyVals::find_keyval(const char* key, unsigned short* value) const
{
    if (!key)
        return false;
    for (const KeyVal& kv : entries)
        if (kv.key[0] == key[0] && kv.key[1] == key[1]) {
            if (value)
                *value = kv.value;
            return true;
        }
    return false;
}

int KYReaderKeyVals::read(ZRStream& in, int length)
{
    // With length 10 the loop takes two entries and stops with 2 bytes left; a zero or negative
    // length reads nothing and returns 0.
    for (int consumed = 0; length - consumed >= 4; consumed += 4) {
        KeyVal kv;
        unsigned char a = 0, b = 0;
        // Entries appended before a failed read stay in the list.
        if (!in.get(&a) || !in.get(&b) || !in.get(&kv.value))
            return 1;
        kv.key[0] = static_cast<char>(a);
        kv.key[1] = static_cast<char>(b);
        entries.push_back(kv);
    }
    return 0;
}

void KYReaderKeyVals::write(ZWStream& out) const
{
    for (const KeyVal& kv : entries) {
        out.put(static_cast<unsigned char>(kv.key[0]));
        out.put(static_cast<unsigned char>(kv.key[1]));
        out.put(kv.value);
    }
}
