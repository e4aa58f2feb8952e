#include "platform/dos/host_errors.h"

#include <array>
#include <cstddef>

namespace mirvadex::platform {

namespace {

using enum ErrorNumber;

constexpr std::size_t kOperations = 5;

struct FaultRow {
  HostFault fault;
  // By DosOperation: open to read, create, read or write, delete, change directory.
  std::array<ErrorNumber, kOperations> numbers;
};

// A missing name is no file to an open or a deletion but a missing path to
// what makes one; a refusal is 70 where a name is opened or written, 75 where
// one is removed or entered; no room is no free directory entry (67) for a
// new name and a full disk (61) otherwise; a read or a write that fails is
// the device's failure (57) unless the host says better.
constexpr std::array<FaultRow, 12> kTable{{
    {HostFault::kNoFile, {kFileNotFound, kPathNotFound, kDeviceIoError, kFileNotFound, kPathNotFound}},
    {HostFault::kNoDirectory, {kPathNotFound, kPathNotFound, kPathNotFound, kPathNotFound, kPathNotFound}},
    {HostFault::kRefused,
     {kPermissionDenied, kPermissionDenied, kDeviceIoError, kPathFileAccessError, kPathFileAccessError}},
    {HostFault::kNoRoom, {kDiskFull, kTooManyFiles, kDiskFull, kDiskFull, kDiskFull}},
    {HostFault::kTooLarge, {kDiskFull, kDiskFull, kDiskFull, kDiskFull, kDiskFull}},
    {HostFault::kTooManyOpen, {kTooManyFiles, kTooManyFiles, kTooManyFiles, kTooManyFiles, kTooManyFiles}},
    {HostFault::kDeviceFailed,
     {kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError, kDeviceIoError}},
    {HostFault::kBadName, {kBadFileName, kBadFileName, kBadFileName, kBadFileName, kBadFileName}},
    {HostFault::kIsDirectory,
     {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError,
      kPathFileAccessError}},
    {HostFault::kExists,
     {kFileAlreadyExists, kFileAlreadyExists, kFileAlreadyExists, kFileAlreadyExists, kFileAlreadyExists}},
    {HostFault::kNotReady, {kDiskNotReady, kDiskNotReady, kDiskNotReady, kDiskNotReady, kDiskNotReady}},
    {HostFault::kOther,
     {kPathFileAccessError, kPathFileAccessError, kDeviceIoError, kPathFileAccessError,
      kPathFileAccessError}},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (kTable[i].fault != static_cast<HostFault>(i)) return false;
      }
      return kTable.size() == static_cast<std::size_t>(HostFault::kOther) + 1;
    }(),
    "kTable: one row a fault, in the order of HostFault");

}  // namespace

ErrorNumber DosErrorFor(HostFault fault, DosOperation operation) {
  return kTable[static_cast<std::size_t>(fault)].numbers[static_cast<std::size_t>(operation)];
}

}  // namespace mirvadex::platform
