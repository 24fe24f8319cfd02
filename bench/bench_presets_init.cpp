// The presets manager's init over 500 presets: a built-in index of 250
// presets (files present) and a user folder with an index of 250 user
// presets, their 250 files and the rewritten user index (target: under
// 50 ms). Measured twice: the first init of a folder, which rewrites the
// user index, and later ones over the index it wrote, which change nothing.
#include "Beautifier/Presets/KYPresetsManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* words[] = {"global", "shape", "skin", "eye", "makeup"};
const char* index_words[] = {"GLOBAL", "SHAPE", "SKIN", "EYE", "MAKEUP"};

void touch(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
}

struct Folders
{
    QTemporaryDir tmp;
    QString builtin, user;
    explicit Folders(bool user_index)
    {
        builtin = tmp.path() + "/builtin";
        user = tmp.path() + "/user";
        QDir().mkpath(builtin);
        QDir().mkpath(user);
        std::string b, u;
        for (int i = 0; i < 250; ++i) {
            const std::string bf = std::string(words[i % 5]) + "_Built " + std::to_string(i) + ".kyr";
            b += "filename: " + bf + "\nname: Built " + std::to_string(i) + "\nsection: " + index_words[i % 5] +
                 "\ntype: BUILTIN\n" + (i % 7 == 0 ? "filters: GENDER_FEMALE,AGE_ADULT\n" : "") + "\n";
            touch(builtin + "/" + QString::fromStdString(bf));
            const std::string uf = std::string(words[i % 5]) + "_Mine " + std::to_string(i) + ".kyr";
            u += "filename: " + uf + "\nname: Mine " + std::to_string(i) + "\nsection: " + index_words[i % 5] +
                 "\ntype: USER\n\n";
            touch(user + "/" + QString::fromStdString(uf));
        }
        QFile bi(builtin + "/index.txt");
        if (bi.open(QIODevice::WriteOnly))
            bi.write(b.data(), static_cast<qint64>(b.size()));
        if (user_index) {
            QFile ui(user + "/index.txt");
            if (ui.open(QIODevice::WriteOnly))
                ui.write(u.data(), static_cast<qint64>(u.size()));
        }
    }
};

void BM_PresetsInitFirst(benchmark::State& state)
{
    // Fresh folders made before the timed loop, one per iteration.
    std::vector<std::unique_ptr<Folders>> folders;
    for (int i = 0; i < 10; ++i)
        folders.push_back(std::make_unique<Folders>(true));
    size_t next = 0;
    for (auto _ : state) {
        const Folders& f = *folders[next++ % folders.size()];
        KYPresetsManager m;
        m.init(ZFileLocation(f.builtin, true), ZFileLocation(f.user, true), beautyculture_default);
        benchmark::DoNotOptimize(m.get_preset(1, 0));
    }
}
BENCHMARK(BM_PresetsInitFirst)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PresetsInitUnchanged(benchmark::State& state)
{
    Folders f(true);
    {
        KYPresetsManager first;
        first.init(ZFileLocation(f.builtin, true), ZFileLocation(f.user, true), beautyculture_default);
    }
    size_t presets = 0;
    for (auto _ : state) {
        KYPresetsManager m;
        m.init(ZFileLocation(f.builtin, true), ZFileLocation(f.user, true), beautyculture_default);
        presets = 0;
        for (int s = 1; s <= 9; ++s) {
            KYPresetsManager::presets_list_t list;
            if (m.get_presets_list(s, &list))
                presets += list.size();
        }
    }
    state.counters["presets"] = static_cast<double>(presets);
}
BENCHMARK(BM_PresetsInitUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
