// What the web decoder does not use of the HTTP client: uploads, the other targets, the observer and headers.
#include "net/NetKernelBase.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

enum class Target
{
    Memory,
    File,
    Blocks,
    Buffer,
};
constexpr Target kTargets[] = {Target::Memory, Target::File, Target::Blocks, Target::Buffer};

std::string ToText(const test::Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

/// The caller's side of a request: its content stream and its observer.
struct Caller final : INetKernelContentStream, INetKernelObserver
{
    BOOL HasUploadContent() override { return !upload.empty(); }
    DWORD GetUploadLength() override { return upload.size() + missingUploadBytes; }
    HRESULT GetUploadBuffer(DWORD offset, void** data, DWORD* size) override
    {
        *data = upload.data() + offset;
        *size = std::min<DWORD>(*size, upload.size() - offset);
        return S_OK;
    }

    BOOL WantsResponseHeaders() override { return TRUE; }
    void SetContentType(const char* value) override { headers["type"] = value; }
    void SetETag(const char* value) override { headers["tag"] = value; }
    std::list<std::string> GetQueryHeaders() override { return {"x-long", "X-Absent"}; }
    void OnQueryHeader(std::string name, const char* value) override { headers[name] = value; }

    BOOL IsFileTarget() override { return target == Target::File; }
    std::wstring GetFilePath() override { return test::Wide(file); }
    BOOL IsStreamTarget() override { return target == Target::Blocks; }
    BOOL WriteInputStream(const void* data, DWORD length) override
    {
        body.append(static_cast<const char*>(data), length);
        return TRUE;
    }
    BOOL IsBufferTarget() override { return target == Target::Buffer; }
    BOOL GetWriteBuffer(void** buffer, DWORD offset, DWORD* size) override
    {
        *size = 50000;
        body.resize(offset + *size);
        *buffer = &body[offset];
        return TRUE;
    }

    int OnProgress(const char* stage, DWORD done, DWORD) override
    {
        progress[stage].push_back(done);
        return stage == cancelAt;
    }
    void OnComplete(DWORD, DWORD statusCode, char* data, DWORD length) override
    {
        status = statusCode;
        if (const std::unique_ptr<char[]> owned(data); owned)
            body.assign(data, length);
        if (target == Target::File)
            body = ToText(test::ReadBytes(file));
        if (target == Target::Buffer)
            body.resize(progress["receive"].back());
    }

    Target target = Target::Memory;
    std::filesystem::path file;
    std::string upload;
    DWORD missingUploadBytes = 0;
    std::string cancelAt;

    DWORD status = 0;
    std::string body;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::vector<DWORD>> progress;
};

class NetKernel : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.Write("body", m_body);
        m_server = popen(("cd " + m_folder.Path().string() + " && " WEB_SERVER " . > ports").c_str(), "w");
        for (int i = 0; i < 3000 && !(std::ifstream(m_folder / "ports") >> m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(m_port, 0);
    }
    void TearDown() override { pclose(m_server); }

    std::string Address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    /// Starts the caller afresh, with an empty file.
    void Use(Target target)
    {
        m_caller = {};
        m_caller.target = target;
        m_caller.file = m_folder.Write("received", "");
    }

    HRESULT Open(const std::string& path, const char* verb = nullptr, const char* headers = nullptr,
                 std::string_view body = {})
    {
        return m_client.OpenUrl(Address(path).c_str(), verb, nullptr, TRUE, headers, nullptr, body.data(), body.size(),
                                &m_caller);
    }

    const std::string m_body = ToText(test::Noise(300000));
    test::TempFolder m_folder;
    std::FILE* m_server = nullptr;
    int m_port = 0;
    Caller m_caller;
    NetKernelBase m_client{nullptr, &m_caller};
};

TEST_F(NetKernel, EveryTargetGetsTheWholeBodyOrFails)
{
    const std::pair<std::string, bool> cases[] = {
        {"/plain", true},         {"/plain?500", true},         {"/chunked", true},      {"/unsized", true},
        {"/short?300001", false}, {"/short?4294967295", false}, {"/chunked?cut", false},
    };
    for (const Target target : kTargets) {
        for (const auto& [path, succeeds] : cases) {
            SCOPED_TRACE(path + " into target " + std::to_string(static_cast<int>(target)));
            Use(target);
            EXPECT_EQ(Open(path), succeeds ? S_OK : E_FAIL);
            EXPECT_EQ(m_caller.status, !succeeds ? 0U : path == "/plain?500" ? 500U : 200U);
            EXPECT_TRUE(!succeeds || m_caller.body == m_body);
        }
        Use(target);
        EXPECT_EQ(Open("/plain", "HEAD"), S_OK);
        EXPECT_EQ(m_client.GetErrorType(), target == Target::Buffer ? 1 : 0);
    }
}

TEST_F(NetKernel, AStalledBodyTimesOut)
{
    m_client.SetReceiveTimeout(500);
    Use(Target::Buffer);
    EXPECT_EQ(Open("/stall?in-body"), E_FAIL);
    EXPECT_EQ(m_client.GetErrorType(), 2);
}

TEST_F(NetKernel, TheResponseFileIsAppendedToAndMustBeWritable)
{
    const auto open = [&](const std::filesystem::path& file) {
        return m_client.OpenUrl(Address("/plain").c_str(), nullptr, nullptr, TRUE, nullptr, test::Wide(file).c_str(),
                                nullptr, 0, nullptr);
    };
    EXPECT_EQ(open(m_folder.Write("file", "before")), S_OK);
    EXPECT_TRUE(ToText(test::ReadBytes(m_folder / "file")) == "before" + m_body);
    EXPECT_EQ(open(m_folder / "no/file"), E_FAIL);
    EXPECT_EQ(open("/dev/full"), E_FAIL);
}

TEST_F(NetKernel, UploadsFromMemoryAndFromAStream)
{
    m_client.SetBufferSize(200000);
    ASSERT_EQ(Open("/echo", nullptr, nullptr, m_body), S_OK);
    EXPECT_TRUE(m_caller.body.starts_with("POST /echo ") && m_caller.body.ends_with("\r\n\r\n" + m_body));
    EXPECT_THAT(m_caller.progress["transmit"], ElementsAre(131072, 262144, 300000));

    Use(Target::Memory);
    m_caller.upload = m_body;
    ASSERT_EQ(Open("/echo", "PUT"), S_OK);
    EXPECT_TRUE(m_caller.body.starts_with("PUT /echo ") && m_caller.body.ends_with("\r\n\r\n" + m_body));
    EXPECT_THAT(m_caller.progress["transmit"], ElementsAre(200000, 300000));

    ASSERT_EQ(Open("/redirect?/echo", "POST"), S_OK);
    EXPECT_TRUE(m_caller.body.starts_with("GET /echo "));
    EXPECT_EQ(Open("/no-answer", "PUT"), E_FAIL);
    m_caller.missingUploadBytes = 1;
    EXPECT_EQ(Open("/echo", "PUT"), E_FAIL);

    Use(Target::Memory);
    ASSERT_EQ(Open("/echo", "POST"), S_OK);
    EXPECT_THAT(m_caller.body, HasSubstr("Content-Length: 0\r\n"));
}

TEST_F(NetKernel, TheObserverCancelsEveryStage)
{
    for (const Target target : kTargets) {
        for (const char* stage : {"connect", "transmit", "receive"}) {
            Use(target);
            m_caller.cancelAt = stage;
            EXPECT_EQ(Open("/echo", nullptr, nullptr, m_body), E_FAIL) << stage;
            EXPECT_EQ(m_caller.status, 0U);
        }
    }
}

TEST_F(NetKernel, TheStreamGetsTheResponseHeaders)
{
    ASSERT_EQ(Open("/plain"), S_OK);
    EXPECT_EQ(m_caller.headers, (std::map<std::string, std::string>{
                                    {"type", "image/jpeg"}, {"tag", "\"v1\""}, {"x-long", std::string(300, 'x')}}));
}

TEST_F(NetKernel, AnETagIsKeptOnlyWhenItFitsItsBuffer)
{
    for (const auto& [length, kept] : {std::pair{255, true}, {256, false}}) {
        Use(Target::Memory);
        ASSERT_EQ(Open("/tagged?" + std::to_string(length)), S_OK);
        const std::string expected = kept ? std::string(length, 't') : "(none)";
        EXPECT_EQ(m_caller.headers.count("tag") ? m_caller.headers["tag"] : "(none)", expected) << length;
    }
}

TEST_F(NetKernel, CredentialsFollowARedirectToTheSameHostOnly)
{
    constexpr char kHeaders[] = "authorization: secret\r\nCookie: secret\r\nX-Other: kept\r\n";
    ASSERT_EQ(Open("/redirect?/echo", nullptr, kHeaders), S_OK);
    EXPECT_THAT(m_caller.body, testing::AllOf(HasSubstr("Host: 127.0.0.1\r\n"), HasSubstr(kHeaders)));

    ASSERT_EQ(Open("/redirect?http://localhost:" + std::to_string(m_port) + "/echo", nullptr, kHeaders), S_OK);
    EXPECT_THAT(m_caller.body,
                testing::AllOf(HasSubstr("Host: localhost:"), HasSubstr("kept"), Not(HasSubstr("secret"))));
}

TEST_F(NetKernel, ANamedProxyOverridesTheEnvironment)
{
    setenv("no_proxy", "*", 1);
    ASSERT_EQ(m_client.OpenUrl("http://pictures.invalid/echo", nullptr, test::Wide(Address("")).c_str(), FALSE, nullptr,
                               nullptr, nullptr, 0, nullptr),
              S_OK);
    EXPECT_TRUE(m_caller.body.starts_with("GET http://pictures.invalid/echo "));
}

TEST(HttpText, ParseUrl)
{
    const std::pair<const char*, UrlParts> cases[] = {
        {"http://host/a/b:c@d", {false, "host", 80, "/a/b:c@d"}}, {"https://host:8443", {true, "host", 8443, ""}},
        {"https://user:1234@host/", {true, "host", 443, "/"}},    {"http://host:x", {false, "host", 0, ""}},
        {"HTTP://host/a", {false, "", 0, "HTTP://host/a"}},
    };
    for (const auto& [url, parts] : cases)
        EXPECT_EQ(ParseUrl(url), parts) << url;
}

TEST(HttpText, MaskHeaders)
{
    EXPECT_EQ(MaskHeaders("Host: a\r\nAUTHORIZATION:Basic x\r\nProxy-Authorization: y\nX-Cookie: z\r\nCookie: a=b"),
              "Host: a\r\nAUTHORIZATION: ***\r\nProxy-Authorization: ***\nX-Cookie: z\r\nCookie: ***");
}

} // namespace
