// A request as its caller sees it: one transfer, or several when the server redirects. Private to this folder.
#pragma once

#include "platform/wininet/Transfer.h"

#include <memory>

namespace wininet {

/// The address of a path on a host. Spaces and bytes beyond ASCII in the path are escaped; a control character, or a
/// host that is none, is refused.
std::string MakeUrl(bool secure, std::string_view host, WORD port, std::string_view path);

class Request
{
public:
    /// Connects, so that the body can be written.
    void Begin(TransferPlan plan);
    void Write(std::span<const char> bytes);
    /// Waits for the headers of the final response.
    void End();

    /// The transfer that has the response; fails when there is none yet.
    Transfer& Response() const;

private:
    /// Changes the plan to follow the response; false when that is no redirect, or one that would need the body again.
    bool FollowRedirect();

    TransferPlan m_plan;
    std::unique_ptr<Transfer> m_transfer;
    DWORD m_unwritten = 0;
    bool m_ended = false;
};

} // namespace wininet
