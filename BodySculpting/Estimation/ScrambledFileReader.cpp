#include "BodySculpting/Estimation/ScrambledFileReader.h"

#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZRStreamException.h"
#include "ZLibrary/Core/ZScramble3.h"

#include <cstring>
#include <limits>

namespace BodySculpting {

namespace {

const unsigned char kMagic[8] = {'!', '#', 'Z', 'S', 'D', ' ', '\n', 0};
constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();
// zlib never inflates more than 1032 bytes per stored byte (plus its header).
constexpr int64_t kMaxInflation = 1032;
constexpr int64_t kInflationSlack = 64;

}  // namespace

ScrambledFileReader::ScrambledFileReader(ZRStream* s) : stream(s), current(blocks.end())
{
    if (!check_magic())
        throw ZRStreamException(9);
}

ScrambledFileReader::~ScrambledFileReader() = default;

bool ScrambledFileReader::check_magic()
{
    unsigned char bytes[8];
    if (!stream || !stream->get(bytes, 8) || std::memcmp(bytes, kMagic, 8) != 0)
        return false;
    file_position = 8;
    return true;
}

bool ScrambledFileReader::sizes_acceptable(const Block& b)
{
    if (b.stored_size < 0 || b.raw_size < 0)
        return false;
    if (b.raw_size > kMaxInflation * b.stored_size + kInflationSlack)
        return false;
    if (int64_t(b.header_offset) + 8 + b.stored_size > kMaxOffset ||
        int64_t(b.payload_offset) + b.raw_size > kMaxOffset)
        return false;
    // The stream stands right after the header: the stored bytes must be there.
    const long long left = stream->inq_known_nbytes_left();
    return left < 0 || b.stored_size <= left;
}

bool ScrambledFileReader::read_block_size(Block* b)
{
    // At the end of the file there is no header to read: reading one would
    // leave the stream failed for good, and no later seek back could read
    // the blocks before.
    const long long left = stream->inq_known_nbytes_left();
    if (left >= 0 && left < 8)
        return false;
    file_position += 8;
    int stored = 0, raw = 0;
    if (!stream->get(&stored) || !stream->get(&raw))
        return false;
    b->stored_size = stored;
    b->raw_size = raw;
    return sizes_acceptable(*b);
}

bool ScrambledFileReader::read_block_data(const Block& b)
{
    if (!sizes_acceptable(b))
        return false;
    ZData stored(b.stored_size);
    if (stored.inq_nbytes() != b.stored_size || !stream->get(stored.inq_data(), b.stored_size))
        return false;
    file_position += b.stored_size;
    position += b.raw_size;
    ZScramble3 scrambler;
    scrambler.descramble(&stored);
    // Inflated beside the current block's data, which a failed read keeps.
    ZData raw;
    raw.move_data_from(&spare);
    if (raw.inq_nbytes() != b.raw_size && !raw.resize(b.raw_size))
        return false;
    if (!ZLibCompress::uncompress(stored, &raw)) {
        spare.move_data_from(&raw);
        return false;
    }
    spare.move_data_from(&block_data);
    block_data.move_data_from(&raw);
    return true;
}

bool ScrambledFileReader::seek_stream(int64_t offset)
{
    return stream->seek(offset) == offset && stream->is_good();
}

bool ScrambledFileReader::is_last(BlockList::iterator it) const
{
    return std::next(it) == blocks.end();
}

bool ScrambledFileReader::append_block_header(BlockList::iterator* added)
{
    Block b;
    b.header_offset = file_position;
    b.payload_offset = position;
    if (!read_block_size(&b))
        return false;
    *added = blocks.insert(blocks.end(), b);
    return true;
}

bool ScrambledFileReader::Next(const void** data, int* size)
{
    const Where where = save();
    if (next_run(data, size))
        return true;
    restore(where);
    return false;
}

ScrambledFileReader::Where ScrambledFileReader::save() const
{
    return Where{current, has_current, next_block, position, file_position};
}

void ScrambledFileReader::restore(const Where& w)
{
    // The block data is only replaced by a block read in full, so the block
    // that was current is still there.
    current = w.current;
    has_current = w.has_current;
    next_block = w.next_block;
    position = w.position;
    if (file_position != w.file_position) {
        file_position = w.file_position;
        seek_stream(file_position);
    }
}

bool ScrambledFileReader::enter_block(BlockList::iterator it)
{
    file_position = it->header_offset + 8;
    if (!seek_stream(file_position) || !read_block_data(*it))
        return false;
    current = it;
    has_current = true;
    if (!is_last(current)) {
        file_position += 8;
        if (!seek_stream(file_position))
            return false;
    }
    return true;
}

bool ScrambledFileReader::next_run(const void** data, int* size)
{
    if (!next_block && has_current) {
        const Block& b = *current;
        const int32_t n = b.payload_offset + b.raw_size - position;
        *data = block_data.inq_data() + (b.raw_size - n);
        *size = n;
        position = b.payload_offset + b.raw_size;
        next_block = true;
        return true;
    }
    // The block after the current one, or the first: its header may have
    // been read already, by a seek that made the current block or by one
    // that failed past the known blocks.
    const BlockList::iterator known = has_current ? std::next(current) : blocks.begin();
    if (known != blocks.end() && known->payload_offset == position) {
        if (!enter_block(known)) {
            has_current = false;
            return false;
        }
    } else {
        Block b;
        b.header_offset = file_position;
        b.payload_offset = position;
        if (!read_block_size(&b) || !read_block_data(b)) {
            has_current = false;
            return false;
        }
        current = blocks.insert(blocks.end(), b);
        has_current = true;
    }
    *data = block_data.inq_data();
    *size = current->raw_size;
    next_block = true;
    return true;
}

void ScrambledFileReader::BackUp(int count)
{
    seek(-count);
}

bool ScrambledFileReader::Skip(int count)
{
    return seek(count);
}

int64_t ScrambledFileReader::ByteCount() const
{
    return position;
}

bool ScrambledFileReader::seek(int delta)
{
    // A seek that fails changes nothing: position, current block and the
    // stream's place are put back.
    const Where where = save();
    if (seek_to(int64_t(position) + delta))
        return true;
    restore(where);
    return false;
}

bool ScrambledFileReader::seek_to(int64_t target)
{
    auto inside = [target](const Block& b) {
        return target >= b.payload_offset && target < int64_t(b.payload_offset) + b.raw_size;
    };
    if (has_current && inside(*current)) {
        position = int32_t(target);
        next_block = false;
        return true;
    }
    has_current = false;
    next_block = true;
    if (target < 0 || target > kMaxOffset)
        return false;

    for (BlockList::iterator it = blocks.begin(); it != blocks.end(); ++it) {
        if (!inside(*it))
            continue;
        if (!enter_block(it)) {
            has_current = false;
            return false;
        }
        position = int32_t(target);
        next_block = false;
        return true;
    }

    // Past every known block: read headers on, skipping the stored bytes.
    if (blocks.empty()) {
        file_position = 8;
        position = 0;
    } else {
        const Block& last = blocks.back();
        file_position = last.header_offset + 8 + last.stored_size;
        position = last.payload_offset + last.raw_size;
    }
    if (!seek_stream(file_position))
        return false;
    for (;;) {
        BlockList::iterator added;
        if (!append_block_header(&added))
            return false;
        if (inside(*added)) {
            if (!read_block_data(*added))
                return false;
            current = added;
            has_current = true;
            position = int32_t(target);
            next_block = false;
            return true;
        }
        position += added->raw_size;
        file_position += added->stored_size;
        if (!seek_stream(file_position))
            return false;
    }
}

}  // namespace BodySculpting
