// VTensorflowModelBase: the base of every network wrapper: one network
// session built from one graph file, and the conversions between vision
// images and arrays and tensors. Images and arrays travel as [1, rows,
// columns, layers] tensors (layer l is channel l), vectors as [1, n];
// values are copied unchanged, every normalisation is the wrapper's.
#pragma once

#include "BodySculpting/Estimation/NetworkSession.h"
#include "BodySculpting/Estimation/NetworkTensor.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

namespace BodySculpting {

class VTensorflowModelBase
{
public:
    VTensorflowModelBase();
    explicit VTensorflowModelBase(const HLXVisionLib::VString& graph_file_name);
    virtual ~VTensorflowModelBase();

    VTensorflowModelBase(const VTensorflowModelBase&) = delete;
    VTensorflowModelBase& operator=(const VTensorflowModelBase&) = delete;

    // A different name frees the session; the same name keeps it.
    void set_graph_file_name(const HLXVisionLib::VString& name);
    const HLXVisionLib::VString& inq_graph_file_name() const { return graph_file_name; }
    // Reads the graph file and builds the session (replacing one that
    // exists); throws std::runtime_error on failure, leaving no session.
    void allocate_session();
    void free_session();
    // Throws std::runtime_error when no session is allocated.
    void check_session() const;
    bool inq_session_allocated() const { return allocated; }

    // [1, rows, columns, layers] bytes.
    static NetworkTensor s_vimage_to_tensor(const HLXVisionLib::VImage& image);
    // [1, n], n the column count: the first n stored elements.
    static NetworkTensor s_varrayf_to_tensor(const HLXVisionLib::VArrayF& array);
    static NetworkTensor s_varrayf_to_tensor_3d(const HLXVisionLib::VArrayF& array);
    // Each double narrowed to float.
    static NetworkTensor s_varray_to_tensor_3d(const HLXVisionLib::VArray& array);
    // Rows, columns and layers from dimensions 1-3 of a rank-4 tensor (batch
    // element 0); float values rounded and saturated to bytes. Other ranks
    // warn and give an empty image.
    static HLXVisionLib::VImage s_tensor_to_vimage(const NetworkTensor& tensor);
    // Rank 2 with a batch of 1: 1 x n; rank 4 with a batch of 1: rows,
    // columns, layers; any other shape an empty array.
    static HLXVisionLib::VArrayF s_tensor_to_varrayf(const NetworkTensor& tensor);
    // Rank 2: dimension 0 x dimension 1; rank 3: rows, columns, layers;
    // rank 4 with a batch of 1: dimensions 1-3; any other an empty array.
    static HLXVisionLib::VArray s_tensor_to_varray(const NetworkTensor& tensor);

protected:
    std::unique_ptr<NetworkSession> session;

private:
    HLXVisionLib::VString graph_file_name;
    bool allocated = false;
};

}  // namespace BodySculpting
