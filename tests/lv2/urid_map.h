// URIs to numbers, as every host keeps them; instances map on the thread that makes them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lv2/core/lv2.h"
#include "lv2/urid/urid.h"

class UridMap {
 public:
  UridMap() {
    map_.handle = this;
    // A URI's number is its position in uris_ plus one, so the first gets 1 and 0 stays free, as
    // LV2 reserves it for failure. Known URIs are found by linear search and entries are never
    // removed, so numbers stay stable.
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
      auto& uris = static_cast<UridMap*>(handle)->uris_;
      for (size_t i = 0; i < uris.size(); ++i) {
        if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
      }
      uris.emplace_back(uri);
      return static_cast<LV2_URID>(uris.size());
    };
    feature_ = {LV2_URID__map, &map_};
  }
  // map_.handle, feature_ and features_ point into this very object; a copy's would still point at
  // the original.
  UridMap(const UridMap&) = delete;
  UridMap& operator=(const UridMap&) = delete;
  LV2_URID map(const char* uri) { return map_.map(this, uri); }
  LV2_URID_Map* map_feature() { return &map_; }
  const LV2_Feature* const* features() const { return features_.data(); }

 private:
  std::vector<std::string> uris_;
  LV2_URID_Map map_{};
  LV2_Feature feature_{};
  std::array<const LV2_Feature*, 2> features_ = {&feature_, nullptr};
};
