// HTTP requests through a stand-in of WinINet (the bytes handed to it, failures it reports part
// way, the handles it is asked to close) and URLs opened through the shell.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/http_answer.h"
#include "services/internet.h"
#include "services/received_answer.h"
#include "services/wininet_waits.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/marker_window.h"
#include "tests/support/scratch_folder.h"

namespace {

// What the stand-in was asked and what it answers.
struct FakeWinInet {
  // The names given to the connect call, in order. A request that reuses a connection adds none.
  std::vector<std::string> servers;
  // Handle numbers in the order they were closed, so the tests can check the order as well as the
  // set.
  std::vector<uintptr_t> closed;
  std::string headers, body;
  std::vector<std::string> chunks;  // answered in turn; reading fails once they are out unless endsWell
  bool endsWell = true;
  size_t nextChunk = 0, chunkRead = 0;  // the chunk being read and its bytes already read
  DWORD sendError = 0;                  // when not 0, every send fails with it
  int sends = 0;
  // Counts up so that connections can be told apart: the first is 0x200, the next 0x201. The
  // internet handle is always 0x100 and a request 0x300.
  uintptr_t nextConnection = 0x200;
  std::string status = "200";
  std::optional<std::string> length;  // the chunks' whole size unless set
  std::vector<DWORD> timeouts;        // the values of the timeout options set
} fake;

HINTERNET Fake(uintptr_t n) { return reinterpret_cast<HINTERNET>(n); }

// The entries are matched to the members of WinInetCalls by position, so a new call must go in at
// the same place here. The lambdas capture nothing and share their state through the global fake,
// which a test resets or changes between requests.
const WinInetCalls kFakeCalls = {
    [](const char*, DWORD, const char*, const char*, DWORD) { return Fake(0x100); },
    [](HINTERNET internet, const char* server, INTERNET_PORT, const char*, const char*, DWORD, DWORD, DWORD_PTR) {
      fake.servers.push_back(server);
      // Without an internet handle the connection fails, although the server's name has been
      // recorded by then.
      return internet ? Fake(fake.nextConnection++) : nullptr;
    },
    [](HINTERNET, const char*, const char*, const char*, const char*, const char**, DWORD, DWORD_PTR) {
      return Fake(0x300);
    },
    [](HINTERNET, const char* headers, DWORD headersLength, void* body, DWORD bodyLength) {
      // Counts failed sends too, which is how the retry test sees a second attempt.
      fake.sends++;
      fake.headers.assign(headers, headersLength);
      fake.body.assign(static_cast<const char*>(body), bodyLength);
      // Set before returning, because the caller learns the reason of a failure from GetLastError.
      SetLastError(fake.sendError);
      return fake.sendError ? FALSE : TRUE;
    },
    [](HINTERNET, DWORD level, void* buffer, DWORD* length, DWORD*) {
      // An answer of text, its status and length as set.
      size_t announced = 0;
      for (const std::string& chunk : fake.chunks) announced += chunk.size();
      // The level must match exactly, so a query with further flags added finds nothing.
      std::string text = level == HTTP_QUERY_CONTENT_TYPE     ? "text/plain"
                         : level == HTTP_QUERY_STATUS_CODE    ? fake.status
                         : level == HTTP_QUERY_CONTENT_LENGTH ? fake.length.value_or(std::to_string(announced))
                                                              : "";
      // An empty text stands for a header that is not there, which is how a test leaves out the
      // status.
      if (text.empty()) return FALSE;
      strcpy(static_cast<char*>(buffer), text.c_str());
      *length = static_cast<DWORD>(text.size());
      return TRUE;
    },
    [](HINTERNET, void* buffer, DWORD bytes, DWORD* read) {
      *read = 0;
      // A successful read of no bytes means the end of the answer, a failed one a connection that
      // broke.
      if (fake.nextChunk == fake.chunks.size()) return fake.endsWell ? TRUE : FALSE;
      const std::string& chunk = fake.chunks[fake.nextChunk];
      *read = static_cast<DWORD>(std::min<size_t>(bytes, chunk.size() - fake.chunkRead));
      // Gives at most the rest of the current chunk. A chunk of 8192 bytes read 5000 at a time
      // comes as 5000 and 3192, and the next chunk starts with a read of its own.
      memcpy(buffer, chunk.data() + fake.chunkRead, *read);
      fake.chunkRead += *read;
      if (fake.chunkRead == chunk.size()) fake.nextChunk++, fake.chunkRead = 0;
      return TRUE;
    },
    [](HINTERNET handle) {
      fake.closed.push_back(reinterpret_cast<uintptr_t>(handle));
      return TRUE;
    },
    [](HINTERNET, DWORD option, void* buffer, DWORD) {
      // Records just the three waits that the timeout test checks; other options are accepted and
      // dropped.
      if (option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_SEND_TIMEOUT ||
          option == INTERNET_OPTION_RECEIVE_TIMEOUT)
        fake.timeouts.push_back(*static_cast<DWORD*>(buffer));
      return TRUE;
    },
    [](HINTERNET, INTERNET_STATUS_CALLBACK) -> INTERNET_STATUS_CALLBACK { return nullptr; },
};

// Taken before and after a request, the two counts show whether it left a handle behind. The
// counter is 32 bits wide because a 16-bit one would wrap to 0 after 65535 and never end the loop.
int LiveHandles() {
  int count = 0;
  for (uint32_t h = 1; h <= UINT16_MAX; h++) count += IsLiveHandle(static_cast<Handle>(h));
  return count;
}

class InternetTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    fake = FakeWinInet();
    HttpCalls() = kFakeCalls;
    // Keeps the type and the size of the answer's handle, not the handle itself.
    EvalText("(define (ok _type _h) (set! answer (list 'ok _type (get-handle-size _h))))");
    // Takes any number of arguments, so the "(fail)" expected below also says that it was called
    // with none.
    EvalText("(define (fail . _arguments) (set! answer (cons 'fail _arguments)))");
  }
  void TearDown() override {
    EvalText("(internet-unconnect)");
    EvalText("(internet-close)");
    HttpCalls() = SystemWinInetCalls();
    KernelTest::TearDown();
  }
  std::string Eval(const std::string& form) { return ValueToText(EvalText(form.c_str())); }
};

TEST_F(InternetTest, TheDefaultHeaderBlockCarriesTheBodysLength) {
  fake.chunks = {"answer"};
  // The 6 is the size of "answer", the body received, and not of the 5 bytes sent.
  EXPECT_EQ(Eval("(begin (post-http \"host\" \"/p\" \"abcde\" ok fail nil) answer)"), "(ok text/plain 6)");
  // Compared to the byte: two spaces stand before the length, and no line end follows it.
  EXPECT_EQ(fake.headers,
            "Mime-Version: 1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nUser-Agent: Kavrel\r\n"
            "Content-Length:  5");
  EXPECT_EQ(fake.body, "abcde");
  // The request, the connection and the internet handle it opened for itself are closed.
  EXPECT_EQ(fake.closed, (std::vector<uintptr_t>{0x300, 0x200, 0x100}));
}

TEST_F(InternetTest, AReadFailingPartWayCallsFailAndKeepsNothing) {
  // Both chunks arrive, 8196 bytes of the 9000 announced, and then the read fails.
  fake.chunks = {std::string(8192, 'a'), "more"};
  fake.length = "9000";
  fake.endsWell = false;
  int live = LiveHandles();
  EXPECT_EQ(Eval("(begin (get-http \"host\" \"/g\" ok fail nil) answer)"), "(fail)");
  // The same count as before the request: the part already received is not kept in a handle.
  EXPECT_EQ(LiveHandles(), live);
  EXPECT_EQ(fake.closed, (std::vector<uintptr_t>{0x300, 0x200, 0x100}));
}

TEST_F(InternetTest, OnlyAnAnswerWithAStatusAndItsWholeLengthReachesOk) {
  struct Case {
    const char* what;
    std::string status;
    // Unset means the true size of the chunks, 6 bytes here.
    std::optional<std::string> length;
    std::string expected;
  } cases[] = {
      {"a whole answer", "200", std::nullopt, "(ok text/plain 6)"},
      {"an error page", "404", std::nullopt, "(ok text/plain 6)"},
      {"no status line", "", std::nullopt, "(fail)"},
      {"status 0", "0", std::nullopt, "(fail)"},
      {"a status of four digits", "2000", std::nullopt, "(fail)"},
      {"a length past the body", "200", "7", "(fail)"},
      {"a length that is no number", "200", "6x", "(fail)"},
      // Bytes past the length are not the answer's.
      {"a length short of the body", "200", "4", "(ok text/plain 4)"},
      // These have no body, whatever length they name.
      {"a 304 naming a length", "304", "20", "(ok text/plain 0)"},
      {"a 204", "204", std::nullopt, "(ok text/plain 0)"},
  };
  for (const Case& c : cases) {
    // Starts each row afresh, as the chunk position and the closed handles of the row before would
    // carry over.
    fake = FakeWinInet();
    fake.chunks = {"answer"};
    fake.status = c.status;
    fake.length = c.length;
    // A 404 goes to ok like any other complete answer, so the caller has to look at more than
    // which callback ran.
    EXPECT_EQ(Eval("(begin (get-http \"host\" \"/g\" ok fail nil) answer)"), c.expected) << c.what;
  }
}

// The fake reports no new connection: every failed send is one on a kept connection.
TEST_F(InternetTest, ARequestAKeptConnectionLostGoesOnceMoreWhenItHasNoBody) {
  struct Case {
    const char* form;
    DWORD error;
    // 2 means the first try and a single repeat. The repeat fails as well here, and it must not
    // lead to a third.
    int sends;
  } cases[] = {
      {"(get-http \"host\" \"/g\" ok fail nil)", ERROR_INTERNET_CONNECTION_ABORTED, 2},
      {"(get-http \"host\" \"/g\" ok fail nil)", ERROR_INTERNET_CONNECTION_RESET, 2},
      {"(put-http \"host\" \"/p\" nil ok fail nil)", ERROR_INTERNET_CONNECTION_ABORTED, 2},
      {"(put-http \"host\" \"/p\" \"abcde\" ok fail nil)", ERROR_INTERNET_CONNECTION_ABORTED, 1},
      {"(post-http \"host\" \"/p\" nil ok fail nil)", ERROR_INTERNET_CONNECTION_ABORTED, 1},
      {"(get-http \"host\" \"/g\" ok fail nil)", ERROR_INTERNET_TIMEOUT, 1},
  };
  // A GET, or a PUT without a body, is repeated after a lost connection. A PUT with a body and a
  // POST, even an empty one, are sent once, and so is a request that timed out.
  for (const Case& c : cases) {
    fake = FakeWinInet();
    fake.sendError = c.error;
    EXPECT_EQ(Eval(std::string("(begin ") + c.form + " answer)"), "(fail)") << c.form;
    EXPECT_EQ(fake.sends, c.sends) << c.form << " " << c.error;
  }
}

// A folded line shares the fate of its header: the one after CONTENT-MD5 goes with it, the one
// after X-B stays. The lines kept are joined by a carriage return and line feed, with none after
// the last.
TEST(HttpAnswer, AFollowUpWithoutABodyKeepsNoHeaderOfOne) {
  EXPECT_EQ(WithoutBodyHeaders("Mime-Version: 1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                               "User-Agent: Kavrel\r\nContent-Length:  5"),
            "Mime-Version: 1.0\r\nUser-Agent: Kavrel");
  // Any case, lines ended by a line feed alone, a folded header, the encoding of a body.
  EXPECT_EQ(WithoutBodyHeaders("content-length: 5\nX-A: 1\nCONTENT-MD5: x\n\tmore\nTransfer-Encoding : chunked\n"
                               "X-B: 2\n continued\n"),
            "X-A: 1\r\nX-B: 2\r\n continued");
  EXPECT_EQ(WithoutBodyHeaders(""), "");
}

// Header names are compared whole and in any case, so "cookie" goes, with its folded line, while
// "X-Cookie" stays.
TEST(HttpAnswer, CredentialsGoOnlyToTheServerTheCallerNamed) {
  EXPECT_EQ(WithoutCredentialHeaders("Authorization: Basic dXNlcjpwYXNz\r\nX-A: 1\r\ncookie: a=1;\n b=2\r\n"
                                     "PROXY-AUTHORIZATION : Basic eHg=\r\nX-Cookie: d"),
            "X-A: 1\r\nX-Cookie: d");
  HttpTarget named;
  named.host = "Example.org";
  named.path = "/a";
  struct Case {
    const char* url;
    bool same;
  } cases[] = {
      {"http://example.ORG/b?c", true}, {"http://example.org:80/", true},  {"http://example.org:8080/", false},
      {"https://example.org/", false},  {"http://www.example.org/", false}, {"http://127.0.0.1/", false},
  };
  // Only the host's case and a spelled-out port 80 make no difference. Another port, another
  // scheme or a further name in front of the host is another server.
  for (const Case& c : cases) EXPECT_EQ(SameServer(named, *RedirectTarget(named, c.url)), c.same) << c.url;
}

// A relative name replaces the last part of the path and drops the old query, while an empty
// location or a bare fragment keeps both. Steps up beyond the root stop there, and dots inside a
// query are left alone. A location naming a host gets that host's port or 80 for http, not the
// 8080 of the page before.
TEST(HttpAnswer, ALocationIsTakenRelativeToTheURLThatAnsweredHoweverLong) {
  HttpTarget from;
  from.host = "host";
  from.port = 8080;
  from.path = "/dir/sub/page?q=1";
  // Far longer than a usual URL, to show that no fixed buffer cuts the result.
  const std::string longName(8000, 'x');
  struct Case {
    std::string location;
    // Without a value where the location cannot be followed: another scheme, or no host.
    std::optional<std::string> url;
  } cases[] = {
      {"other", "http://host:8080/dir/sub/other"},
      {"../up/./x?y=2#part", "http://host:8080/dir/up/x?y=2"},
      {"../../../../x", "http://host:8080/x"},
      {"/abs/../y/.", "http://host:8080/y/"},
      {"?r=3", "http://host:8080/dir/sub/page?r=3"},
      {"", "http://host:8080/dir/sub/page?q=1"},
      {"#part", "http://host:8080/dir/sub/page?q=1"},
      {"//Second.host/p", "http://Second.host:80/p"},
      {"HTTPS://third:444", "https://third:444/"},
      {"http://fourth/a/../b?x/../y", "http://fourth:80/b?x/../y"},
      {longName, "http://host:8080/dir/sub/" + longName},
      {"http://fifth/" + longName, "http://fifth:80/" + longName},
      {"ftp://host/file", std::nullopt},
      {"mailto:someone@host", std::nullopt},
      {"http://", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<HttpTarget> to = RedirectTarget(from, c.location);
    EXPECT_EQ(to ? std::optional<std::string>(to->Url()) : std::nullopt, c.url) << c.location.substr(0, 40);
  }
}

// Answers as their bytes come, whole or cut anywhere, and how much of them a reader of their framing
// trusts.
TEST(ReceivedAnswer, AChunkedBodyEndsOnlyWithItsLastChunkAndTrailer) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    // Damaged means bytes that cannot belong to a proper answer. An answer that is merely cut
    // short is not damaged, it just has not ended.
    bool damaged, chunked;
    // Counts the chunks' contents without their size lines: 5 + 3 = 8 in the first row. Sizes are
    // hexadecimal, so "A" announces 10. In the row with data longer than its size, 2 bytes count
    // before the third is found where a line end belongs.
    uint64_t data;
    // True only after the chunk of size 0 and the empty line behind it. The row cut before the
    // trailer's end has its last chunk but still counts as unfinished.
    bool ended;
  } cases[] = {
      {"whole", head + "5\r\nhello\r\n3;ext=1\r\nabc\r\n0\r\n\r\n", false, true, 8, true},
      {"with a trailer", head + "5\r\nhello\r\n0\r\nX-T: 1\r\n\r\n", false, true, 5, true},
      {"lines ended by a line feed alone", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\nA\n0123456789\n0\n\n",
       false, true, 10, true},
      {"after a 100 Continue", "HTTP/1.1 100 Continue\r\n\r\n" + head + "0\r\n\r\n", false, true, 0, true},
      {"cut after a chunk", head + "5\r\nhello\r\n", false, true, 5, false},
      {"cut within a size line", head + "5\r\nhello\r\n1", false, true, 5, false},
      {"cut within data", head + "5\r\nhel", false, true, 3, false},
      {"cut before the data's line end", head + "5\r\nhello", false, true, 5, false},
      {"cut before the trailer's end", head + "5\r\nhello\r\n0\r\n", false, true, 5, false},
      {"cut within the head", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", false, false, 0, false},
      {"another last coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", false,
       false, 0, false},
      {"no size", head + "\r\n", true, true, 0, false},
      {"a size too large", head + "1000000000000000\r\n", true, true, 0, false},
      {"data longer than its size", head + "2\r\nabc\r\n0\r\n\r\n", true, true, 2, false},
      {"no HTTP answer", "\x16\x03\x01 encrypted", true, false, 0, false},
  };
  for (const Case& c : cases) {
    // Whole, and a byte at a time.
    ReceivedAnswer whole, bytewise;
    whole.Take(c.bytes.data(), c.bytes.size());
    // Single bytes put a cut at each possible place, so the reader must carry its state from one
    // call to the next.
    for (char byte : c.bytes) bytewise.Take(&byte, 1);
    for (const ReceivedAnswer* answer : {&whole, &bytewise}) {
      EXPECT_EQ(answer->Damaged(), c.damaged) << c.what;
      EXPECT_EQ(answer->Chunked(), c.chunked) << c.what;
      EXPECT_EQ(answer->ChunkData(), c.data) << c.what;
      EXPECT_EQ(answer->ChunksEnded(), c.ended) << c.what;
    }
  }
}

TEST(ReceivedAnswer, TheHeadIsKeptWholeWhateverTheLengthOfItsLines) {
  // A line of over 20000 characters, to show that the head is not cut at some fixed length.
  const std::string location = "http://host/" + std::string(20000, 'x');
  const std::string bytes = "HTTP/1.1 302 Found\r\nlocation:   " + location + "  \r\nX-Folded: a\r\n b\r\n\r\n";
  ReceivedAnswer answer;
  answer.Take(bytes.data(), bytes.size());
  EXPECT_TRUE(answer.HeadComplete());
  EXPECT_EQ(answer.Status(), 302);
  // Names match in any case, and the spaces around the value are gone.
  EXPECT_EQ(answer.Header("Location"), location);
  // The folded line is joined to the one before it by a single space.
  EXPECT_EQ(answer.Header("x-folded"), "a b");
  EXPECT_EQ(answer.Header("Content-Length"), std::nullopt);
}

TEST_F(InternetTest, EveryWaitOfARequestIsBoundedByHttpTimeout) {
  EvalText("(get-http \"host\" \"/g\" ok fail nil)");
  // One request sets the connect, send and receive limits, each to 60 seconds in milliseconds.
  EXPECT_EQ(fake.timeouts, (std::vector<DWORD>{60000, 60000, 60000}));
  fake.timeouts.clear();
  // Given in seconds: 2 becomes 2000 milliseconds.
  EvalText("(set! Http-Timeout 2)");
  EvalText("(get-http \"host\" \"/g\" ok fail nil)");
  EXPECT_EQ(fake.timeouts, (std::vector<DWORD>{2000, 2000, 2000}));
  // Back to the value that the first request ran with.
  EvalText("(set! Http-Timeout 60)");
}

// The waits of one request since bytes last came or went add up to the limit, however many calls
// they are spread over (connecting, a handshake, the head's lines read again); bytes start the count
// anew; a wait that ran out reaches the limit whatever the clock says.
TEST(WaitLimit, WaitsWithoutBytesAddUpToTheLimit) {
  WaitLimit limit(3000);
  EXPECT_EQ(limit.Left(), 3000u);
  // The arguments are the milliseconds spent, whether bytes moved, and whether the wait ran out.
  limit.Took(1000, false, false);
  limit.Took(1999, false, false);
  // 3000 - 1000 - 1999 leaves 1, so the limit is not reached yet.
  EXPECT_EQ(limit.Left(), 1u);
  EXPECT_FALSE(limit.Reached());
  limit.Took(0, true, false);
  EXPECT_EQ(limit.Left(), 3000u);
  limit.Took(2999, false, false);
  // 2999 + 1 is exactly 3000, and that already counts as reached.
  limit.Took(1, false, false);
  EXPECT_TRUE(limit.Reached());
  EXPECT_EQ(limit.Left(), 0u);
  // Once reached, the limit stays reached, bytes or not.
  limit.Took(0, true, false);
  EXPECT_TRUE(limit.Reached());
  WaitLimit ranOut(3000);
  // Just 2990 of the 3000 have passed, but a wait reported as run out settles it.
  ranOut.Took(2990, false, true);
  EXPECT_TRUE(ranOut.Reached());
  WaitLimit overrun(3000);
  // A wait far beyond the limit must leave 0 and not wrap around to a large rest.
  overrun.Took(UINT32_MAX, false, false);
  EXPECT_EQ(overrun.Left(), 0u);
}

TEST_F(InternetTest, AnotherConnectionClosesTheOneBefore) {
  EvalText("(internet-open)");
  EvalText("(internet-connect \"first\")");
  EvalText("(internet-connect \"second\")");
  // The first connection alone is closed; the internet handle stays open for the second.
  EXPECT_EQ(fake.closed, (std::vector<uintptr_t>{0x200}));
  // The open connection carries the request, whatever server it names, and stays open.
  EXPECT_EQ(Eval("(begin (get-http \"third\" \"/g\" ok fail nil) answer)"), "(ok text/plain 0)");
  // "third" is missing, so no connection was made for it, and the next line shows that just the
  // request was closed after it.
  EXPECT_EQ(fake.servers, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(fake.closed, (std::vector<uintptr_t>{0x200, 0x300}));
  EvalText("(internet-unconnect)");
  // The second connection, 0x201, closes when asked. The internet handle is left to TearDown.
  EXPECT_EQ(fake.closed, (std::vector<uintptr_t>{0x200, 0x300, 0x201}));
}

// URLs of a scheme registered for the test reach the helper; no test opens http, https or mailto
// URLs, which Wine hands to the host's browser.
TEST_F(InternetTest, URLsOpenWithTheProgramTheirSchemeNames) {
  HttpCalls() = SystemWinInetCalls();
  ScratchFolder scratch;
  MarkerFile marker(scratch.File("marker.txt"));
  std::string scheme = "kavreltest" + std::to_string(GetCurrentProcessId());
  std::string command = "\"" + MarkerWindowPath() + "\" \"%1\"";
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, scheme.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The shell takes a key for a URL scheme when it has a value of this name, even an empty one.
  // The size of 1 is its ending zero.
  RegSetValueExA(key, "URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  // Also creates the keys along the path, so they need no calls of their own.
  RegSetValueA(key, "shell\\open\\command", REG_SZ, command.c_str(), static_cast<DWORD>(command.size()));
  RegCloseKey(key);
  std::string url = scheme + ":page-one";
  EXPECT_EQ(Eval("(open-url " + Quoted(url) + " nil)"), "t");
  EXPECT_TRUE(WaitForMarkerHolding(marker.Path(), url)) << ReadWholeFile(marker.Path());
  // The scheme's key has subkeys, so the whole tree has to go. With it gone, the same URL finds no
  // program and the form answers nil.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, scheme.c_str());
  EXPECT_EQ(Eval("(open-url " + Quoted(url) + " nil)"), "()");
}

}  // namespace
