#pragma once
// Small status-pool files of both stock programs, built inline. Texts are GBK bytes.

#include <cstddef>
#include <string>
#include <vector>

namespace tessivar::testing {

inline const std::string kName自选 = "\xD7\xD4\xD1\xA1";
inline const std::string kName短线 = "\xB6\xCC\xCF\xDF";
inline const std::string kName观察 = "\xB9\xDB\xB2\xEC";

// The list line a pool gives: "ID：" id TAB "状态池" " " name, in GBK.
inline std::string poolLine(const std::string& id, const std::string& name) {
    return "ID\xA3\xBA" + id + "\t\xD7\xB4\xCC\xAC\xB3\xD8 " + name;
}

// 通达信: root, its first child, the "cells" element, pool cells of type 8. Every pool starts with a
// header child, so its count is the number of codes.
inline std::string tdxPool(const std::string& id, const std::string& name, const std::vector<std::string>& codes) {
    std::string s = "<cell id=\"" + id + "\" type=\"8\" text=\"" + name + "\"><head n=\"1\"/>";
    for (const std::string& code : codes) {
        s += "<stk setcode=\"1\" code=\"" + code + "\" indate=\"20240102\" now=\"9.5\"/>";
    }
    return s + "</cell>";
}

inline std::string tdxFile(const std::vector<std::string>& pools) {
    std::string s = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>\r\n<blocks>\r\n<cells>\r\n";
    s += "<cell id=\"0\" type=\"1\" text=\"x\"/>\r\n";  // not a pool: its position still counts
    for (const std::string& p : pools) {
        s += p + "\r\n";
    }
    return s + "</cells>\r\n</blocks>\r\n</root>\r\n";
}

// 大智慧: the root holds "cells", pool cells of type 200 whose children are all stocks.
inline std::string dzhPool(const std::string& id, const std::string& name, const std::vector<std::string>& labels) {
    std::string s = "<pool id=\"" + id + "\" type=\"200\" text=\"" + name + "\">";
    for (const std::string& label : labels) {
        s += "<s p=\"1\" t=\"2\" label=\"" + label + "\"/>";
    }
    return s + "</pool>";
}

inline std::string dzhFile(const std::vector<std::string>& pools) {
    std::string s = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<dzh>\r\n<cells>\r\n";
    for (const std::string& p : pools) {
        s += p + "\r\n";
    }
    return s + "</cells>\r\n</dzh>\r\n";
}

// What a count label shows for a pool of n stocks (UTF-8).
inline std::string countText(std::size_t n) {
    return "共有 " + std::to_string(n) + " 支股票";
}

}  // namespace tessivar::testing
