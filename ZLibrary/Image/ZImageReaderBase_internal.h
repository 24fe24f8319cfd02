// Helpers shared by the source files of the format readers.
//
// For the readers' own source files only; not part of the public interface.
#pragma once

namespace ZImageReaderBaseInternal {

// Runs read() on an open image and then close(), also when read() throws;
// gives what read() returned.
template <class Read, class Close>
auto read_then_close(Read read, Close close) -> decltype(read())
{
    decltype(read()) result = nullptr;
    try {
        result = read();
    } catch (...) {
        close();
        throw;
    }
    close();
    return result;
}

}  // namespace ZImageReaderBaseInternal
