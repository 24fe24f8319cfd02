// BodyModelStreamRead: the reader of the single-model file. Object 0x1301
// is read into the target model (its stream form, then one prior per curve
// set; a model stored without curve sets has no priors stored and reads
// with the table's sets and none); every other application object is left
// to the container, which skips it.
//
// The object is read from a stream bounded to its payload, so a damaged
// model can neither read the objects behind it nor run past the file. A
// payload that does not hold a model and its priors makes decode_object
// return 5 (corrupt) with a warning, and the container stops with that
// code; the target may then be partly read (BodyModel::read reads into a
// scratch copy for that reason).
#pragma once

#include "ZLibrary/Core/ZBOFStreamReader.h"

class ZRStream;

namespace BodySculpting {

class BodyModel;

class BodyModelStreamRead : public ZBOFStreamReader
{
public:
    // The target is not owned and must outlive the reader.
    explicit BodyModelStreamRead(BodyModel* model);

    // "!#KYB \n" and a zero byte.
    ZData inq_magic() const override;
    // 0x1301: 0 when the model and its priors were read, 1 when the payload
    // is cut short, 5 when it does not hold them. Other identifiers: 4.
    int decode_object(ZRStream& stream, unsigned short id, int length) override;

    // Whether an object 0x1301 has been read.
    bool inq_model_read() const { return model_read; }

    // The next length bytes of the stream into payload, which grows as they
    // arrive (a length field larger than the data costs no allocation of
    // its size). False when the stream ends first or the length is negative
    // or beyond what the stream is known to hold.
    static bool read_payload(ZRStream& stream, int length, ZData* payload);

private:
    BodyModel* model;
    bool model_read = false;
};

}  // namespace BodySculpting
