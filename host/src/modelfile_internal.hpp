// What a model file's writer and reader share.
#pragma once

#include <cstddef>

namespace host::model_file {

inline constexpr const char* kFormat = "fluvane-model";
inline constexpr int kVersion = 1;
inline constexpr const char* kPackageFormat = "fluvane-package";
inline constexpr int kPackageVersion = 1;
// The largest model or package file read: a plant of 10,000 parts is 35 MB.
inline constexpr std::size_t kModelFileLimit = std::size_t(1) << 30;

}  // namespace host::model_file
