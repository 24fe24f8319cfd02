// The skin of the test photographs' faces, marked by eye: each outline was
// placed on enlarged crops of the picture (a pixel grid drawn over them) and
// moved until it sat on the skin's edge, never taken from a network, the
// face finder or the matte. Points are picture pixels (x right, y down, a
// pixel's centre at whole numbers).
//
// The face runs from the hairline (over the forehead, under the fringe) down
// the cheeks, in front of the ears, to the jaw and chin; the neck and ears
// are left out. Cut out of it: both eyes' openings, both brows and the lips
// (the mouth opening with them). Facial hair is marked apart: on
// face_swapped.jpg the moustache and chin beard as one area around the mouth.
#pragma once

#include <vector>

namespace skinmarks {

struct Point
{
    double x, y;
};
using Outline = std::vector<Point>;

struct MarkedSkin
{
    const char* file;
    Outline face;
    std::vector<Outline> cut_out;      // brows, eyes, lips
    std::vector<Outline> facial_hair;  // moustache, beard
};

inline const std::vector<MarkedSkin>& marked_skins()
{
    static const std::vector<MarkedSkin> marks = {
        {"astronaut.png",
         {{185, 77},      {190, 78.5},   {200, 79},     {210, 80},     {220, 81},    {230, 82},     {240, 83},
          {250, 86},      {257.5, 89},   {265, 91},     {269, 94},     {270, 100},   {270.5, 110},  {270, 120},
          {268.75, 130},  {266, 140},    {263, 150},    {258.75, 160}, {255, 165},   {250, 169},    {240, 175},
          {230, 178},     {220, 178.75}, {210, 178},    {200, 175},    {188.75, 169}, {186.25, 160}, {184.4, 150},
          {182.5, 140},   {181.9, 130},  {180.6, 120},  {180.6, 110},  {182.5, 90},  {184, 80}},
         {
             // the brow on the picture's left, then the other
             {{190, 90.6}, {195, 88.5}, {202.5, 88.5}, {210, 89.75}, {213.75, 91.25}, {207.5, 91.5}, {200, 91},
              {192.5, 92}},
             {{237.5, 93.1}, {242.5, 91.25}, {250, 90.6}, {257.5, 91.25}, {262.5, 93.1}, {257.5, 92.75},
              {250, 92.25}, {242.5, 93.1}},
             // the eyes' openings, lid to lid
             {{192, 101}, {197, 98}, {203, 96.5}, {209, 97.5}, {214, 102}, {209, 104.5}, {203, 105.5}, {196, 104}},
             {{236, 103}, {240, 100}, {246, 98.5}, {253, 99.5}, {258, 102.5}, {253, 105.5}, {246, 106.5}, {240, 105.5}},
             // the lips round the smile's teeth
             {{202.5, 139.5}, {210, 139}, {220, 139}, {230, 139.25}, {238, 139.5}, {244, 140.5}, {241, 144},
              {236, 148}, {229, 151.5}, {220, 153.5}, {212, 152}, {207, 148}, {204, 143}},
         },
         {}},
        {"face_swapped.jpg",
         {{118, 70},     {125, 66},    {133.3, 64},   {150, 62.5},   {166.7, 62.5}, {180, 64},     {193.3, 66.7},
          {200, 71.7},   {201.7, 80},  {202.5, 90},   {205, 100},    {210, 108},    {214, 113},    {214.5, 120},
          {214.5, 130},  {213.3, 150}, {211.7, 163.3}, {208.3, 176.7}, {201.7, 190}, {193.3, 200},   {183.3, 208.3},
          {170, 211.7},  {155, 211.7}, {141.7, 208.3}, {131.7, 200},  {123.3, 191.7}, {118.3, 180},  {113.3, 163.3},
          {110, 150},    {109, 130},   {110, 120},    {111.7, 110},  {114, 100},    {116.7, 80}},
         {
             {{111.7, 109}, {125, 108.5}, {137, 109.5}, {145, 111}, {146, 116.5}, {137, 115}, {125, 113.5},
              {111.7, 113}},
             {{163, 113}, {172, 111}, {180, 110.5}, {190, 111}, {200, 112}, {206.5, 113.5}, {206.5, 116.5},
              {200, 115.5}, {190, 114.5}, {180, 114.5}, {170, 115.5}, {163, 116}},
             {{116.5, 120}, {122, 117.5}, {130, 116.5}, {137, 118.5}, {140.5, 123}, {135, 125.5}, {127, 126},
              {120, 124}},
             {{169, 123.5}, {175, 120.5}, {182, 119.5}, {189, 120}, {193.5, 122.5}, {189, 126}, {182, 127.5},
              {175, 127}},
             {{136.7, 166}, {145, 164.5}, {155, 164}, {165, 165}, {175, 166.5}, {183.3, 169}, {175, 171.5},
              {165, 173.5}, {155, 174.5}, {145, 172.5}, {139, 169}},
         },
         {
             // the moustache, the mouth's corners and the chin beard down
             // to the jaw
             {{120.8, 160}, {133.3, 155.8}, {143.3, 155}, {155, 157}, {170, 157.5}, {183.3, 160}, {193.3, 163.3},
              {196.7, 170}, {196.7, 180}, {193.3, 191.7}, {186.7, 201.7}, {175, 208.3}, {161.7, 211.7}, {150, 211},
              {141.7, 208.3}, {131.7, 200}, {126.7, 188.3}, {125, 175}, {123.3, 166.7}},
         }},
    };
    return marks;
}

}  // namespace skinmarks
