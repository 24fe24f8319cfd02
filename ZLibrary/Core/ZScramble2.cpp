#include "ZLibrary/Core/ZScramble2.h"

#include "ZLibrary/Core/ZData.h"

ZScramble2::ZScramble2(int seed_in) : generator(seed_in), seed(generator.inq_state())
{
}

int ZScramble2::set_seed(int seed_in)
{
    seed = generator.set_seed(seed_in);
    return seed;
}

void ZScramble2::scramble(ZData* data)
{
    if (data == nullptr)
        return;
    scramble(data->inq_data(), data->inq_nbytes());
}

void ZScramble2::scramble(unsigned char* bytes, int n)
{
    if (bytes == nullptr || n <= 0)
        return;
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(bytes[i] ^ generator.get_rand8());
}
