#pragma once
// A 大智慧 file for the command line's tests.

#include <string_view>

namespace tessivar::testing {

// 大智慧 layout: cells is the root's second child. Pool 板块 (id 5) holds labels A and B, pool
// 名称 (id 6) labels B and C; their "p" values tell the two copies of B apart.
constexpr std::string_view kDzh =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root><meta/><cells>"
    "<cell id=\"5\" type=\"200\" text=\"\xB0\xE5\xBF\xE9\"><stk p=\"t1\" t=\"1\" label=\"A\"/>"
    "<stk p=\"t2\" t=\"1\" label=\"B\"/></cell>"
    "<cell id=\"6\" type=\"200\" text=\"\xC3\xFB\xB3\xC6\"><stk p=\"s1\" t=\"2\" label=\"B\"/>"
    "<stk p=\"s2\" t=\"2\" label=\"C\"/></cell>"
    "</cells></root>\r\n";

}  // namespace tessivar::testing
