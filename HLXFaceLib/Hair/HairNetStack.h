// The hair network's layer stack (dlib's deep-network module), fixed at
// build time; a model file must hold exactly this stack. Convolutions keep
// the size (a bias per filter), each pooling turns n rows or columns into
// 1 + (n - 2) / 2, so a 394 x 352 crop gives a 49 x 44 map.
//
//   input_rgbxy (5 channels)
//   con 6 5x5 pad 2, relu, max pool 2x2 stride 2
//   con 16 5x5 pad 2, relu, max pool 2x2 stride 2
//   con 32 5x5 pad 2, relu, max pool 2x2 stride 2
//   con 120 7x7 pad 3, relu
//   con 84 7x7 pad 3, relu
//   con 1 1x1
//   loss_binary_log_vimage_
//
// dlib's templates compile slowly: include this header only where the
// network is built or read.
#pragma once

#include "HLXFaceLib/Hair/input_rgbxy.h"
#include "HLXFaceLib/Hair/loss_binary_log_vimage_.h"

#include <dlib/dnn.h>

namespace HLXFaceLib {
namespace hairnet {

template <long filters, long side, long pad, typename SUBNET>
using con = dlib::add_layer<dlib::con_<filters, side, side, 1, 1, pad, pad>, SUBNET>;
template <typename SUBNET>
using pool = dlib::add_layer<dlib::max_pool_<2, 2, 2, 2, 0, 0>, SUBNET>;
template <typename SUBNET>
using relu = dlib::add_layer<dlib::relu_, SUBNET>;

using block1 = pool<relu<con<6, 5, 2, input_rgbxy>>>;
using block2 = pool<relu<con<16, 5, 2, block1>>>;
using block3 = pool<relu<con<32, 5, 2, block2>>>;
using stack_type = loss_binary_log_vimage<con<1, 1, 0, relu<con<84, 7, 3, relu<con<120, 7, 3, block3>>>>>>;

// The learnt values of the six convolutions, in the stack's order from the
// input: filters (filters x inputs x side x side) then one bias per filter.
constexpr long no_parameters = (6 * 5 * 25 + 6) + (16 * 6 * 25 + 16) + (32 * 16 * 25 + 32) +
                               (120 * 32 * 49 + 120) + (84 * 120 * 49 + 84) + (1 * 84 + 1);

}  // namespace hairnet
}  // namespace HLXFaceLib
