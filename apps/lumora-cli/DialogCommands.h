// "dialog-record": the batch line the filter dialog's Apply records.
#pragma once

#include <string>
#include <vector>

namespace lumora::cli {

// dialog-record KIND P1 P2 P3 [--start S1 S2 S3]
int DialogRecord(const std::vector<std::string>& args);

} // namespace lumora::cli
