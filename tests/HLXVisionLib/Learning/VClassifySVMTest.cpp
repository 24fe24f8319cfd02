// Support vector machine and decision tree over OpenCV's ml module: on the
// standardised wine set the predictions equal cv2.ml.SVM's and
// cv2.ml.DTrees' with the same settings, the SVM's accuracy is within three
// points of scikit-learn's SVC; refused settings, the tree's substitutes,
// the file round trips and hostile model files.
#include "HLXVisionLib/Learning/VClassifySVM.h"
#include "HLXVisionLib/Learning/VClassifyTree.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// The index of the 1 of a one-hot column, or -1.
int class_of(const VArray& p)
{
    // The test is for exactly 1.0, so an answer of shares such as {0.4, 0.6} gives -1, as does an
    // empty array. If several elements are 1, the first wins.
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        if (p.inq_data_ptr()[i] == 1.0)
            return static_cast<int>(i);
    return -1;
}

// Every other sample of the set, and the rest.
void split(const VArray& X, const VArray& y, VArray* Xa, VArray* ya, VArray* Xb, VArray* yb)
{
    // With an odd count the first half gets the extra sample: for n = 5 it holds samples 0, 2 and
    // 4, the second half 1 and 3.
    const unsigned int n = X.inq_no_cols();
    *Xa = VArray(X.inq_no_rows(), (n + 1) / 2);
    *Xb = VArray(X.inq_no_rows(), n / 2);
    *ya = VArray(1, (n + 1) / 2);
    *yb = VArray(1, n / 2);
    for (unsigned int i = 0; i < n; ++i) {
        // Dividing i by 2 gives the target column in either half: sample 4 goes to column 2 of Xa
        // and sample 3 to column 1 of Xb.
        VArray* Xt = i % 2 ? Xb : Xa;
        VArray* yt = i % 2 ? yb : ya;
        for (unsigned int r = 0; r < X.inq_no_rows(); ++r)
            *Xt->inq_data_ptr(r, i / 2) = X.inq_new(r, i);
        yt->inq_data_ptr()[i / 2] = y.inq_data_ptr()[i];
    }
}

}  // namespace

TEST(VClassifySVM, PredictionsEqualOpenCVsAndAccuracyNearScikitLearnOnWine)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::wine();
    VArray Xa, ya, Xb, yb;
    split(d.X, d.Y, &Xa, &ya, &Xb, &yb);
    // Each setting is given twice, as the number the classifier takes and as the name completing a
    // cv2.ml.SVM_ constant. The two must agree: types 0 and 1 are C_SVC and NU_SVC, kernels 0, 1
    // and 2 are LINEAR, POLY and RBF.
    struct Case {
        const char* name;
        int type, kernel;
        double c, nu, gamma, degree, coef0;
        const char* cv_type;
        const char* cv_kernel;
    };
    // Fields a combination does not use are placeholders: C_SVC ignores nu, NU_SVC ignores C, and
    // the linear kernel ignores gamma, degree and coef0.
    const Case cases[] = {{"C rbf", 0, 2, 1.0, 0.0, 1.0, 0.0, 0.0, "C_SVC", "RBF"},
                          {"nu linear", 1, 0, 1.0, 0.3, 1.0, 0.0, 0.0, "NU_SVC", "LINEAR"},
                          {"C poly", 0, 1, 10.0, 0.0, 0.1, 2.0, 1.0, "C_SVC", "POLY"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VClassifySVM svm;
        svm.svm_type = c.type;
        svm.kernel_type = c.kernel;
        svm.c_value = c.c;
        svm.nu_value = c.nu;
        svm.gamma = c.gamma;
        svm.degree = c.degree;
        svm.coef0 = c.coef0;
        ASSERT_TRUE(svm.train_classifier(Xa, ya, 3));
        // The order is fixed by the script, which reads S[0] as C, S[1] as nu, S[2] as gamma, S[3]
        // as degree and S[4] as coef0.
        const double settings[] = {c.c, c.nu, c.gamma, c.degree, c.coef0};
        // Both halves are standardised with the mean and deviation of the training half alone, and
        // turned into float32, which OpenCV's ml module trains on. The script is put together from
        // pieces so that the type and kernel names can be spliced in. The scikit-learn fit uses C
        // = 1 and gamma = 1 in every case.
        const arraytest::NumpyResult ref = arraytest::numpy_run(std::string(R"(
import cv2
from sklearn.svm import SVC
Xa, ya, Xb, yb, S = A[0], A[1].ravel(), A[2], A[3].ravel(), A[4].ravel()
m, s = Xa.mean(axis=1), Xa.std(axis=1)
Za, Zb = ((Xa.T - m) / s).astype(np.float32), ((Xb.T - m) / s).astype(np.float32)
svm = cv2.ml.SVM_create()
svm.setType(cv2.ml.SVM_)") + c.cv_type + R"()
svm.setKernel(cv2.ml.SVM_)" + c.cv_kernel + R"()
svm.setDegree(S[3]); svm.setGamma(S[2]); svm.setCoef0(S[4]); svm.setC(S[0]); svm.setNu(S[1]); svm.setP(0)
svm.setTermCriteria((cv2.TERM_CRITERIA_COUNT + cv2.TERM_CRITERIA_EPS, 1000, 1e-10))
svm.train(Za, cv2.ml.ROW_SAMPLE, ya.astype(np.int32))
pred = svm.predict(Zb)[1].ravel()
sk = SVC(C=1, gamma=1).fit(Za, ya).predict(Zb)
out(pred, [np.mean(sk == yb)])
)",
                                                                {Xa, ya, Xb, yb, VArray(settings, 1, 5)});
        ASSERT_TRUE(ref.ok) << ref.error;
        // One prediction per held-out sample; the second output row holds the accuracy of
        // scikit-learn's SVC as a single number.
        ASSERT_EQ(ref.rows[0].size(), Xb.inq_no_cols());
        unsigned int right = 0;
        for (unsigned int i = 0; i < Xb.inq_no_cols(); ++i) {
            const int k = class_of(svm.classify_one(Xb.inq_col(i)));
            // The class must agree sample by sample. An answer without a clear winner gives -1 and
            // fails here.
            EXPECT_EQ(k, static_cast<int>(ref.rows[0][i])) << i;
            right += k == static_cast<int>(yb.inq_data_ptr()[i]);
        }
        // Only the first case has the settings of the SVC fit in the script, so only there can the
        // two accuracies be compared.
        if (c.type == 0 && c.kernel == 2) {
            EXPECT_NEAR(static_cast<double>(right) / Xb.inq_no_cols(), ref.rows[1][0], 0.03);
        }
    }
}

TEST(VClassifySVM, RefusedSettingsFilesAndHostileModels)
{
    kytest::ScratchDir dir;
    // A constant second row: whitening keeps it finite.
    const double xv[] = {0, 0.1, 0.2, 3, 3.1, 3.2, 1, 1, 1, 1, 1, 1};
    const double lv[] = {0, 0, 0, 1, 1, 1};
    const VArray X(xv, 2, 6), L(lv, 1, 6);
    VClassifySVM svm;
    visiontest::Messages m;
    svm.svm_type = 1;
    // A nu-SVC needs nu above 0 and at most 1, so 0 has to be refused with a message.
    svm.nu_value = 0.0;
    EXPECT_FALSE(svm.train_classifier(X, L, 2));
    EXPECT_GE(m.count(), 1u);
    svm.svm_type = 0;
    // OpenCV's polynomial kernel needs a degree above 0; this test never sets one and expects the
    // training to be refused.
    svm.kernel_type = 1;
    EXPECT_FALSE(svm.train_classifier(X, L, 2));
    // Back to a kernel that works, so that the label is the only reason for the next refusal.
    svm.kernel_type = 2;
    // Two labels allow the values 0 and 1; the 2 at the end is out of range.
    const double bad[] = {0, 0, 0, 1, 1, 2};
    EXPECT_FALSE(svm.train_classifier(X, VArray(bad, 1, 6), 2));
    ASSERT_TRUE(svm.train_classifier(X, L, 2));
    // 2.9 lies next to the samples 3 to 3.2 of class 1, and the second value equals the constant
    // row. The same point later shows whether the old model is still in place.
    const double q[] = {2.9, 1};
    EXPECT_EQ(class_of(svm.classify_one(VArray(q, 2, 1))), 1);
    // The same two numbers as a row instead of a column: the shape is refused with an empty
    // answer.
    EXPECT_TRUE(svm.classify_one(VArray(q, 1, 2)).inq_is_empty());
    EXPECT_THROW(svm.clone(), std::exception);

    // Component element round trip.
    svm.gamma = 0.5;
    VXmlDoc doc;
    doc.set_root(svm.write_component_to_xml(doc, vs(dir.file("svm.xml"))));
    ASSERT_TRUE(doc.save(vs(dir.file("svm.xml"))));
    std::shared_ptr<VPipelineComponentBase> back;
    {
        // The document goes out of scope before the classifier is used, so the predictions below
        // cannot lean on the element it was read from.
        VXmlDoc read;
        ASSERT_TRUE(read.load(vs(dir.file("svm.xml"))));
        back = VPipelineComponentBase::read_component_from_xml(read.inq_root(), true);
    }
    auto svm_back = std::dynamic_pointer_cast<VClassifySVM>(back);
    ASSERT_TRUE(svm_back);
    EXPECT_EQ(svm_back->gamma, 0.5);
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(svm_back->classify_one(X.inq_col(i)).inq_data_ptr()[1], svm.classify_one(X.inq_col(i)).inq_data_ptr()[1]);

    // Hostile or missing side files: false, unchanged.
    VXmlDoc read;
    ASSERT_TRUE(read.load(vs(dir.file("svm.xml"))));
    const VXmlNode params = read.inq_root().inq_first_child().inq_next_sibling();
    // The good model is kept in memory, because the loop overwrites its file and the last check
    // needs it back.
    const QByteArray model = visiontest::file_bytes(dir.file("svm_svm.bin"));
    ASSERT_FALSE(model.isEmpty());
    // A readable header with a negative variable count, a real model cut off after 60 bytes, and
    // three bytes that are no text at all.
    for (const QByteArray& hostile :
         {QByteArray("%YAML:1.0\nopencv_ml_svm:\n  format: 3\n  svmType: C_SVC\n  var_count: -5\n"), model.left(60),
          QByteArray("\x01\x02\x03")}) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("svm_svm.bin"), hostile));
        EXPECT_FALSE(svm_back->read_params_from_xml(params));
        // A refused read must leave the earlier model working, so the point near class 1 is still
        // put there.
        EXPECT_EQ(class_of(svm_back->classify_one(VArray(q, 2, 1))), 1);
    }
    // The model file is restored first, which leaves the other side file, svm.bin, as the only bad
    // one.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("svm_svm.bin"), model));
    // The length is passed because the bytes contain zeros; taken as a C string, only the first
    // byte would be written.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("svm.bin"), QByteArray("\x02\x00\x00\x00", 4)));
    EXPECT_FALSE(svm_back->read_params_from_xml(params));
    EXPECT_EQ(class_of(svm_back->classify_one(VArray(q, 2, 1))), 1);
}

TEST(VClassifyTree, PredictionsEqualOpenCVsOnWine)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::wine();
    VArray Xa, ya, Xb, yb;
    split(d.X, d.Y, &Xa, &ya, &Xb, &yb);
    for (int depth : {3, 8}) {
        SCOPED_TRACE(depth);
        VClassifyTree tree;
        tree.max_depth = depth;
        tree.min_samples_per_node = 4;
        // Made anew for each depth, so the count of two warnings below belongs to this training
        // alone.
        visiontest::Messages m;
        ASSERT_TRUE(tree.train_classifier(Xa, ya, 3));
        // The defaults ask for surrogates and ten folds: both warned.
        EXPECT_EQ(m.count(), 2u);
        VArray dv(1, 1);
        dv.inq_data_ptr()[0] = depth;
        // The script sets no surrogates and one fold, the values the tree must fall back on for
        // its predictions to match. Unlike the SVM test, the data goes in unscaled: a tree
        // compares one variable at a time with a threshold, so scaling is not needed.
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
Xa, ya, Xb, depth = A[0].T.astype(np.float32), A[1].ravel().astype(np.int32), A[2].T.astype(np.float32), int(A[3][0, 0])
t = cv2.ml.DTrees_create()
t.setMaxDepth(depth); t.setMinSampleCount(4); t.setUseSurrogates(False); t.setMaxCategories(15)
t.setCVFolds(1); t.setUse1SERule(True); t.setTruncatePrunedTree(True)
t.train(Xa, cv2.ml.ROW_SAMPLE, ya)
out(t.predict(Xb)[1].ravel())
)",
                                                                {Xa, ya, Xb, dv});
        ASSERT_TRUE(ref.ok) << ref.error;
        ASSERT_EQ(ref.rows[0].size(), Xb.inq_no_cols());
        for (unsigned int i = 0; i < Xb.inq_no_cols(); ++i)
            EXPECT_EQ(class_of(tree.classify_one(Xb.inq_col(i))), static_cast<int>(ref.rows[0][i])) << i;
    }
}

TEST(VClassifyTree, SettingsFilesAndFactoryNames)
{
    kytest::ScratchDir dir;
    const VArray X = VArray::rand_test_array(3, 60, 1.5);
    VArray L(1, 60);
    // Label 0 where the first row is at most 0.5, otherwise 2 or 1 depending on whether the second
    // row is above 0.5: (0.7, 0.2) gets 1. The third row has no say, and two levels of splits are
    // enough.
    for (unsigned int i = 0; i < 60; ++i)
        L.inq_data_ptr()[i] = X.inq_new(0, i) > 0.5 ? (X.inq_new(1, i) > 0.5 ? 2 : 1) : 0;
    VClassifyTree tree;
    // With these two settings nothing has to be substituted, so training must stay without
    // messages, in contrast to the two warnings under the defaults.
    tree.use_surrogates = false;
    tree.cross_validation_folds = 1;
    tree.max_depth = 4;
    visiontest::Messages m;
    ASSERT_TRUE(tree.train_classifier(X, L, 3));
    EXPECT_EQ(m.count(), 0u);
    VXmlDoc doc;
    doc.set_root(tree.write_component_to_xml(doc, vs(dir.file("tree.xml"))));
    ASSERT_TRUE(doc.save(vs(dir.file("tree.xml"))));
    VXmlDoc read;
    ASSERT_TRUE(read.load(vs(dir.file("tree.xml"))));
    VString sub;
    // The file holds the name ClassificationTree and not the class name. The factory check further
    // down accepts both, so files keep loading under either.
    ASSERT_TRUE(read.inq_root().inq_prop_val("component_sub_type", &sub));
    EXPECT_EQ(sub.to_std_string(), "ClassificationTree");
    auto back = std::dynamic_pointer_cast<VClassifyTree>(VPipelineComponentBase::read_component_from_xml(read.inq_root(), true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->max_depth, 4);
    EXPECT_FALSE(back->use_surrogates);
    for (unsigned int i = 0; i < 60; ++i)
        EXPECT_EQ(class_of(back->classify_one(X.inq_col(i))), class_of(tree.classify_one(X.inq_col(i))));
    EXPECT_THROW(tree.clone(), std::exception);

    for (const char* name : {"VClassifySVM", "SupportVectorMachine", "VClassifyTree", "ClassificationTree",
                             "VClassifyNearestNeighbour"})
        EXPECT_TRUE(VClassifyMultiClassBase::new_instance(name)) << name;
    // Well-formed XML with a negative variable count: the file parses, so the refusal has to come
    // from its contents or from the mismatch with its side file.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("tree_tree.bin"), QByteArray("<?xml version=\"1.0\"?>\n<opencv_storage><opencv_ml_dtree><format>3</format><is_classifier>1</is_classifier><var_all>-3</var_all></opencv_ml_dtree></opencv_storage>")));
    const VXmlNode params = read.inq_root().inq_first_child().inq_next_sibling();
    EXPECT_FALSE(back->read_params_from_xml(params));
    // The tree keeps the dimension it had before the refused read.
    EXPECT_EQ(back->inq_dimension(), 3u);
}

// A model file changed after its side file was written is not read: the
// side file holds its checksum and length.
TEST(VClassifyTree, ModelFilesMustMatchTheirSideFile)
{
    kytest::ScratchDir dir;
    const VArray X = VArray::rand_test_array(2, 40, 3.0);
    VArray L(1, 40);
    for (unsigned int i = 0; i < 40; ++i)
        L.inq_data_ptr()[i] = X.inq_new(0, i) > 0.5 ? 1 : 0;
    VClassifyTree tree;
    tree.use_surrogates = false;
    tree.cross_validation_folds = 1;
    VClassifySVM svm;
    // Both classifiers go through the same steps by way of their common base; the pointer
    // comparison below picks the attribute that names the model file.
    for (VClassifyMultiClassBase* c : {static_cast<VClassifyMultiClassBase*>(&tree),
                                       static_cast<VClassifyMultiClassBase*>(&svm)}) {
        SCOPED_TRACE(c->inq_sub_component_name().to_std_string());
        ASSERT_TRUE(c->train_classifier(X, L, 2));
        const std::string xml = dir.file("m.xml");
        VXmlDoc doc;
        doc.set_root(c->write_params_to_xml(doc, vs(xml)));
        VString model;
        ASSERT_TRUE(doc.inq_root().inq_prop_val(c == &tree ? "tree_src" : "svm_src", &model));
        // The bytes are read through the path stored in the element, so the test overwrites the
        // very file the reader will open.
        const QByteArray bytes = visiontest::file_bytes(model.to_std_string());
        const VArray before = c->classify_one(X.inq_col(3));
        // Read back as written.
        EXPECT_TRUE(c->read_params_from_xml(doc.inq_root()));
        QByteArray changed = bytes;
        // Flipping the lowest bit of the middle byte keeps the length, so only the checksum can
        // notice it.
        changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
        // Each variant starts from the original bytes: one bit changed, one byte added, one byte
        // removed. A trailing space might not disturb a text parser, yet it has to be refused too.
        for (const QByteArray& b : {changed, bytes + QByteArray(" "), bytes.left(bytes.size() - 1)}) {
            ASSERT_TRUE(visiontest::put_file_bytes(model.to_std_string(), b));
            visiontest::Messages m;
            EXPECT_FALSE(c->read_params_from_xml(doc.inq_root()));
            EXPECT_GE(m.count(), 1u);
            // Neither the successful read nor the refused ones may alter the answer taken before
            // them.
            EXPECT_EQ(c->classify_one(X.inq_col(3)).inq_data_ptr()[1], before.inq_data_ptr()[1]);
        }
    }
}

// The classifier file frame: saved and loaded through VClassifyBase, both
// kinds predict as before.
TEST(VClassifySVM, ClassifierFileFrameRoundTrips)
{
    kytest::ScratchDir dir;
    const VArray X = VArray::rand_test_array(3, 50, 8.0);
    VArray L(1, 50);
    for (unsigned int i = 0; i < 50; ++i)
        L.inq_data_ptr()[i] = X.inq_new(1, i) + X.inq_new(2, i) > 1.0 ? 1 : 0;
    VClassifySVM svm;
    svm.kernel_type = 0;
    svm.c_value = 5;
    VClassifyTree tree;
    tree.use_surrogates = false;
    tree.cross_validation_folds = 1;
    tree.min_samples_per_node = 2;
    ASSERT_TRUE(svm.train_classifier(X, L, 2));
    ASSERT_TRUE(tree.train_classifier(X, L, 2));
    // The two frames have different names, which keeps their side files apart in the shared
    // directory.
    ASSERT_TRUE(svm.save(vs(dir.file("svm.xml"))));
    ASSERT_TRUE(tree.save(vs(dir.file("tree.xml"))));
    VClassifySVM svm_back;
    VClassifyTree tree_back;
    // The cast makes the lookup of load start in VClassifyBase, so the general entry point is
    // tested whatever the derived classes declare.
    ASSERT_TRUE(static_cast<VClassifyBase&>(svm_back).load(vs(dir.file("svm.xml"))));
    ASSERT_TRUE(static_cast<VClassifyBase&>(tree_back).load(vs(dir.file("tree.xml"))));
    // The new objects were given no settings, so these values have to come from the files.
    EXPECT_EQ(svm_back.kernel_type, 0);
    EXPECT_EQ(svm_back.c_value, 5.0);
    EXPECT_EQ(tree_back.min_samples_per_node, 2);
    for (unsigned int i = 0; i < 50; ++i) {
        EXPECT_EQ(class_of(svm_back.classify_one(X.inq_col(i))), class_of(svm.classify_one(X.inq_col(i))));
        EXPECT_EQ(class_of(tree_back.classify_one(X.inq_col(i))), class_of(tree.classify_one(X.inq_col(i))));
    }
}
