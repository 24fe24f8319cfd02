// The seeds of the tutorial data harness, and every finding kept, go through
// the tutorial manager's reading on every test run; an inconsistency aborts.
// The seeds: a group file alone, with a full tutorial description, with its
// progress settings (more steps completed than the tutorial has), with path
// names and a depth order that is no permutation, and a tutorial without a
// project whose progress is out of range.
#include "fuzz/fuzz_tutorial_data.h"

#include "tests/Source/Tutorial/TutorialTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

namespace {

using TutorialDataFuzzCorpus = tutorialtest::TutorialFixture;

// The harness leaves Qt's default settings path behind; the fixture's
// scratch one is put back.
void one(const QByteArray& bytes, const std::string& folder, const QString& config)
{
    fuzz_tutorial_data_one(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
}

QByteArray read(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

}  // namespace

TEST_F(TutorialDataFuzzCorpus, SeedsAndFindingsReadSafely)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_tutorial_data")) {
            SCOPED_TRACE(path);
            one(read(path), scratch.path().toStdString(), config.path());
            ++files;
        }
    EXPECT_GE(files, 5);
}
