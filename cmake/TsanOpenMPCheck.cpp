// A check of the ThreadSanitizer build itself (KY_TSAN with clang): that the
// OpenMP parallel regions are covered. Built and run by ctest in that build
// only, under the build's suppressions.
//
//   TsanOpenMPCheck ordered    a team that shares data only in the ways
//                              OpenMP orders (the team's start and end, a
//                              barrier, single, critical, atomic, a
//                              reduction, sections): no report
//                              may come, which needs the runtime's ordering
//                              handed to ThreadSanitizer (LLVM's libomp with
//                              its Archer tool);
//   TsanOpenMPCheck unordered  two threads of a team write one variable
//                              with nothing between them: the race must be
//                              reported, which needs the region's body
//                              instrumented and not left out.
//
// Either failing means a TSan run of the tests says nothing about the
// OpenMP code.
#include <omp.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int ordered()
{
    std::vector<int> values(4096);
    long sum = 0;
    int single_value = 0;
    int critical_count = 0;
    int atomic_count = 0;
    std::vector<int> section_out(64, 0);
    bool second_seen_first = true;
#pragma omp parallel num_threads(4)
    {
        // Each thread writes its own share, a barrier, then every thread
        // reads all of it.
#pragma omp for
        for (int i = 0; i < static_cast<int>(values.size()); ++i)
            values[static_cast<size_t>(i)] = i % 7;
        long own = 0;
        for (int v : values)
            own += v;
#pragma omp single
        single_value = static_cast<int>(own);
        // single's implicit barrier orders its write before these reads.
        if (single_value != static_cast<int>(own))
            second_seen_first = false;
#pragma omp critical
        ++critical_count;
#pragma omp atomic
        ++atomic_count;
#pragma omp for reduction(+ : sum)
        for (int i = 0; i < static_cast<int>(values.size()); ++i)
            sum += values[static_cast<size_t>(i)];
    }
    // Sections, each writing its own part, read after the construct's end.
#pragma omp parallel sections num_threads(2)
    {
#pragma omp section
        {
            for (int t = 0; t < 32; ++t)
                section_out[static_cast<size_t>(t)] = t * t;
        }
#pragma omp section
        {
            for (int t = 32; t < 64; ++t)
                section_out[static_cast<size_t>(t)] = t * t;
        }
    }
    for (int t = 0; t < static_cast<int>(section_out.size()); ++t)
        if (section_out[static_cast<size_t>(t)] != t * t)
            second_seen_first = false;
    // The team's end orders its writes before these reads.
    long expected = 0;
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        expected += i % 7;
    const int team = critical_count;
    const bool right = sum == expected && single_value == expected && atomic_count == team && team >= 1 &&
                       second_seen_first;
    std::printf("ordered: team %d, sum %ld of %ld, %s\n", team, sum, expected, right ? "right" : "WRONG");
    if (team < 2)
        std::printf("ordered: the team had one thread: nothing was checked\n");
    return right && team >= 2 ? 0 : 1;
}

int unordered()
{
    int shared = -1;
    int team = 0;
#pragma omp parallel num_threads(2)
    {
        shared = omp_get_thread_num();
#pragma omp single nowait
        team = omp_get_num_threads();
    }
    std::printf("unordered: team %d, last writer %d\n", team, shared);
    if (team < 2)
        std::printf("unordered: the team had one thread: nothing could race\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "ordered") == 0)
        return ordered();
    if (argc == 2 && std::strcmp(argv[1], "unordered") == 0)
        return unordered();
    std::fprintf(stderr, "usage: %s ordered|unordered\n", argv[0]);
    return 2;
}
