#pragma once

namespace pagrove {

// libcurl's process-wide set-up. Create one in main() (and in each test program) before
// any HttpClient, and keep it alive until every client is gone.
class CurlGlobal {
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

}  // namespace pagrove
