#include "pools/pool_format.h"

namespace tessivar {
namespace {

constexpr std::string_view kTdxFields[] = {"setcode", "code", "indate", "intime", "inprice",
                                           "income",  "now",  "rise",   "volume"};
constexpr std::string_view kDzhFields[] = {"p", "t", "label"};

// 通达信: the root's first child is the catalogue; entries are "stk", identified by market and code,
// and a pool may open with one header element.
constexpr PoolFormatFacts kTdx{
    .cataloguePath = "@1/@1/",
    .cellsName = "cells",
    .poolType = "8",
    .fields = kTdxFields,
    .key1 = "setcode",
    .key2 = "code",
    .hasHeaderChild = true,
};

// 大智慧: the root itself is the catalogue; every child of a pool is an entry, identified by its label.
constexpr PoolFormatFacts kDzh{
    .cataloguePath = "@1/",
    .cellsName = "cells",
    .poolType = "200",
    .fields = kDzhFields,
    .key1 = {},
    .key2 = "label",
    .hasHeaderChild = false,
};

}  // namespace

const PoolFormatFacts* poolFormatFacts(PoolFormat format) {
    switch (format) {
        case PoolFormat::Tdx:
            return &kTdx;
        case PoolFormat::Dzh:
            return &kDzh;
    }
    return nullptr;
}

}  // namespace tessivar
