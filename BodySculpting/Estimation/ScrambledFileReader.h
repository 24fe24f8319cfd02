// ScrambledFileReader: a scrambled model file (".zsd") as a protobuf
// zero-copy input stream. The file is the magic "!#ZSD \n\0" followed by
// blocks, each a big-endian stored size S, a raw size R and S stored bytes;
// the stored bytes, descrambled, are a zlib stream of R bytes. The blocks'
// raw bytes joined in file order are the payload (a serialised graph).
// Only one block is held inflated at a time; a backward seek re-reads the
// block it lands in, a forward skip reads only the headers it passes.
#pragma once

#include "ZLibrary/Core/ZData.h"

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <list>

class ZRStream;

namespace BodySculpting {

class ScrambledFileReader : public google::protobuf::io::ZeroCopyInputStream
{
public:
    struct Block
    {
        int32_t header_offset = 0;   // file offset of the stored-size field
        int32_t stored_size = 0;
        int32_t payload_offset = 0;  // payload offset of the block's first byte
        int32_t raw_size = 0;
    };

    // The stream stays the caller's and must outlive the reader. Reads and
    // checks the magic: a short or different one throws ZRStreamException
    // with code 9.
    explicit ScrambledFileReader(ZRStream* stream);
    ~ScrambledFileReader() override;

    ScrambledFileReader(const ScrambledFileReader&) = delete;
    ScrambledFileReader& operator=(const ScrambledFileReader&) = delete;

    bool Next(const void** data, int* size) override;
    void BackUp(int count) override;
    bool Skip(int count) override;
    int64_t ByteCount() const override;

    // Moves the payload position by delta (either way); false, with the
    // position kept, when the target lies in no block or a block cannot be
    // read.
    bool seek(int delta);
    bool check_magic();
    // Reads the two size fields at the stream's position into *block and
    // moves the file position past them; false on a short read or sizes no
    // file of ours can hold (checked before anything is allocated).
    bool read_block_size(Block* block);
    // Reads, descrambles and inflates the block's stored bytes at the
    // stream's position into the block data.
    bool read_block_data(const Block& block);

private:
    using BlockList = std::list<Block>;

    // Where the reader stands, to put it back after a failed call.
    struct Where
    {
        BlockList::iterator current;
        bool has_current;
        bool next_block;
        int32_t position;
        int32_t file_position;
    };
    Where save() const;
    void restore(const Where& w);

    bool next_run(const void** data, int* size);
    bool seek_to(int64_t target);
    bool sizes_acceptable(const Block& block);
    bool seek_stream(int64_t offset);
    // Reads a header at the file position and appends its block.
    bool append_block_header(BlockList::iterator* added);
    bool is_last(BlockList::iterator it) const;
    // Reads a known block's stored bytes and makes it current; the stream is
    // left past the next block's header when that block is known too.
    bool enter_block(BlockList::iterator it);

    ZRStream* stream;
    BlockList blocks;
    BlockList::iterator current;
    bool has_current = false;
    ZData block_data;
    // The buffer of the block before, reused for the next one of its size.
    ZData spare;
    int32_t file_position = 0;
    int32_t position = 0;
    bool next_block = true;
};

}  // namespace BodySculpting
