// BodyModelStreamWrite: the writer of the single-model file: the body
// project's container and magic with one object, 0x1301, whose payload is
// the model's stream form followed by its curve statistics (each set's
// original prior), then the end object.
//
//   BodyModelStreamWrite writer(&model);
//   writer.write_stream(&out);
#pragma once

#include "ZLibrary/Core/ZBOFStreamWriter.h"

namespace BodySculpting {

class BodyModel;

class BodyModelStreamWrite : public ZBOFStreamWriter
{
public:
    // The object of the single-model file.
    static const unsigned short s_model_object = 0x1301;

    // The model is not owned and must outlive the writer.
    explicit BodyModelStreamWrite(const BodyModel* model);

    // "!#KYB \n" and a zero byte.
    ZData inq_magic() const override;
    // Object 0x1301, neither compressed nor scrambled. Nothing without a
    // model.
    void write_objects() override;

    // The magic of body project streams and single-model files.
    static ZData inq_body_magic();

private:
    const BodyModel* model;
};

}  // namespace BodySculpting
