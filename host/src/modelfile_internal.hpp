// What a model file's writer and reader share.
#pragma once

namespace host::model_file {

inline constexpr const char* kFormat = "fluvane-model";
inline constexpr int kVersion = 1;
inline constexpr const char* kPackageFormat = "fluvane-package";
inline constexpr int kPackageVersion = 1;

}  // namespace host::model_file
