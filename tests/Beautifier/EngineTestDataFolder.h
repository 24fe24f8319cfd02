// A data folder for the engine's synthetic tests: a skin texture of grey
// noise (the skin passes need a texture tile), the shading model's folder
// and five solid hair swatches; made once per process.
//
// The hair palette is loaded once per process, from the first data folder
// an engine is given: every engine test that lays out swatches uses these.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace enginetest {

inline const QString& data_folder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QDir root(dir.path());
        root.mkpath("SkinTextures");
        root.mkpath("data");
        cv::Mat noise(64, 64, CV_8UC3);
        cv::RNG rng(7);
        rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(96), cv::Scalar::all(160));
        made = cv::imwrite(root.filePath("SkinTextures/Img0087.jpg").toStdString(), noise);
        root.mkpath("HairTextures");
        for (int i = 0; i < 5; ++i) {
            const cv::Mat solid(8, 8, CV_8UC3, cv::Scalar(20 + 40 * i, 30 + 30 * i, 40 + 20 * i));
            made = cv::imwrite(root.filePath(QString("HairTextures/hair%1_swatch.jpg").arg(i)).toStdString(), solid) &&
                   cv::imwrite(root.filePath(QString("HairTextures/hair%1.tif").arg(i)).toStdString(), solid) && made;
        }
    }
    static const QString path = dir.path();
    return path;
}

}  // namespace enginetest
