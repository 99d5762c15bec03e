// Exiv2's XMP toolkit as a host short of memory meets it, under libqzfaults.so (preloaded): a start of the toolkit that
// ran out of memory must not end the process at the next read of XMP.
#include "Common/QZImageCodec/Exiv2Gate.h"

#include <dlfcn.h>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kPacket[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>3</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>"
    "<?xpacket end='w'?>";

/// The items of the packet, or -1 when the read was left out.
long ReadXmp()
{
    long items = -1;
    codec::WithExiv2([&] {
        Exiv2::XmpData xmp;
        items = Exiv2::XmpParser::decode(xmp, kPacket) == 0 ? xmp.count() : -2;
    });
    return items;
}

template <class Function>
Function* Find(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

/// Runs `work` in a child, which ends it by an alarm after two seconds, and answers its exit status.
template <class Work>
int InChild(Work work)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(2);
        _exit(work());
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

TEST(Exiv2ShortOfMemory, AFailedStartOfTheXmpToolkitLeavesXmpOutAndTheProcessGoesOn)
{
    auto* const arm = Find<void(long, long, int)>("qzfaults_arm");
    auto* const disarm = Find<void()>("qzfaults_disarm");
    auto* const count = Find<long()>("qzfaults_count");
    if (!arm || !disarm || !count)
        GTEST_SKIP() << "libqzfaults.so is not preloaded";

    // The allocations of a first read, in a process that has not started the toolkit, come back as the exit status.
    int status = InChild([&] {
        arm(0, 0, 0);
        const long items = ReadXmp();
        const long allocations = count();
        disarm();
        return items == 1 ? static_cast<int>(std::min(allocations / 16, 255L)) : 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const long allocations = 16L * WEXITSTATUS(status) + 16;
    ASSERT_GT(allocations, 16) << "a first read in a fresh process read nothing";

    // Under allocations failing from some k on, the toolkit waits for ever for a lock of its own inside the read:
    // those children are ended by their alarm, as the host's thread would wait. What is asked is that the process goes
    // on after a read that came back.
    int leftOut = 0, cameBack = 0;
    for (long k = 1; k <= allocations; ++k) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        status = InChild([&] {
            arm(k, 0, 0);
            ReadXmp();
            disarm();
            const char back = 1;
            if (write(pipe[1], &back, 1) != 1)
                return 3;
            const long items = ReadXmp();
            return items == 1 ? 0 : items == -1 ? 1 : 2;
        });
        close(pipe[1]);
        char back = 0;
        const bool readCameBack = read(pipe[0], &back, 1) == 1;
        close(pipe[0]);
        if (!readCameBack)
            continue;
        ++cameBack;
        ASSERT_TRUE(WIFEXITED(status)) << "the read after allocations failed from " << k << " ended the process by "
                                       << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
        ASSERT_NE(WEXITSTATUS(status), 2) << "allocations failing from " << k;
        leftOut += WEXITSTATUS(status) == 1;
    }
    // From some k on, the toolkit starts whole and only the read fails; XMP is read again afterwards.
    EXPECT_LT(leftOut, cameBack);
    std::printf("%ld first reads short of memory: %d came back, of which %d left XMP out afterwards\n", allocations,
                cameBack, leftOut);
}

} // namespace
