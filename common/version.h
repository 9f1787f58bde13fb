// The version that every program of the set reports.
#pragma once

constexpr const char* kToolsVersion = "1.0";
