// Stored password text: the encoding, its lenient decoding, the cut at the buffers, the key as
// a setting, and two threads encoding and decoding at once.
#include "xutil/xutil.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

// Restores the default key after each test, whatever the test set.
class Password : public ::testing::Test {
  protected:
    void TearDown() override { xUtilSetPasswordKey(NULL); }
};

TEST_F(Password, EncodesWithDefaultKey) {
    // Files already written with the default key must keep reading back.
    EXPECT_STREQ("Tagfalterwiesel", xUtilGetPasswordKey());
    struct {
        const char* password;
        const char* stored;
    } cases[] = {
        {"", ""},
        {"abc", "350304"},
        {"secret", "270404140418"},
        {"\xe4\xf6\xfc", "b0979b"}, // ANSI accented letters
    };
    for (auto& c : cases) {
        EXPECT_STREQ(c.stored, xUtilEncodePassword(c.password)) << c.password;
        EXPECT_STREQ(c.password, xUtilDecodePassword(c.stored)) << c.stored;
    }
}

TEST_F(Password, RoundTripsEveryByteAndCyclesTheKey) {
    // Every byte 1..255, in passwords of up to 127 bytes: two digits each, back unchanged.
    for (int first = 1; first <= 255; first += 127) {
        std::string password;
        for (int b = first; b < first + 127 && b <= 255; b++)
            password += (char)b;
        std::string stored = xUtilEncodePassword(password.c_str());
        EXPECT_EQ(2 * password.size(), stored.size());
        EXPECT_EQ(std::string::npos, stored.find_first_not_of("0123456789abcdef"));
        EXPECT_EQ(password, xUtilDecodePassword(stored.c_str()));
    }

    // Bytes 1 and 16 use the same key character.
    std::string s16 = xUtilEncodePassword("xaaaaaaaaaaaaaax");
    EXPECT_EQ(s16.substr(0, 2), s16.substr(30, 2));
}

TEST_F(Password, DecodesLenientlyWithoutFailing) {
    struct {
        const char* stored;
        const char* password;
    } cases[] = {
        {"350304", "abc"},
        {"3503045", "abc"}, // odd leftover digit ignored
        {"35F3", "a\x92"},  // upper-case digits read like lower-case ones
        {"35f3", "a\x92"},
        {"3503zz", "abg"}, // invalid first digit counts as 0, giving the key byte itself
        {"35037z", "ab`"}, // invalid second digit counts as its first: 7 ^ 'g'
        {"35610304", "a"}, // a pair equal to its key byte decodes to NUL and ends the text
    };
    for (auto& c : cases)
        EXPECT_STREQ(c.password, xUtilDecodePassword(c.stored)) << c.stored;
}

TEST_F(Password, LongInputIsCutAtTheBuffers) {
    std::string longPassword(300, 'p');
    std::string stored = xUtilEncodePassword(longPassword.c_str());
    EXPECT_EQ(254u, stored.size());
    EXPECT_EQ(std::string(127, 'p'), xUtilDecodePassword(stored.c_str()));

    // A stored text of 400 pairs decodes to at most 255 bytes.
    std::string longStored;
    for (int i = 0; i < 400; i++)
        longStored += xUtilEncodePassword("q");
    std::string decoded = xUtilDecodePassword(longStored.c_str());
    EXPECT_EQ(255u, decoded.size());
}

TEST_F(Password, KeyIsASetting) {
    xUtilSetPasswordKey("xy");
    EXPECT_STREQ("xy", xUtilGetPasswordKey());
    EXPECT_STREQ("191b1b", xUtilEncodePassword("abc"));
    EXPECT_STREQ("abc", xUtilDecodePassword("191b1b"));
    for (const char* reset : {(const char*)NULL, ""}) {
        xUtilSetPasswordKey("xy");
        xUtilSetPasswordKey(reset);
        EXPECT_STREQ("Tagfalterwiesel", xUtilGetPasswordKey());
        EXPECT_STREQ("350304", xUtilEncodePassword("abc"));
    }
}

// Each thread encodes and decodes its own text over and over; every result must be its own.
struct PasswordWorker {
    std::string password;
    std::string stored;
    HANDLE start;
    int wrong;
};

static DWORD WINAPI EncodeAndDecode(LPVOID parameter) {
    PasswordWorker* worker = (PasswordWorker*)parameter;
    WaitForSingleObject(worker->start, 10000);
    for (int i = 0; i < 20000; i++) {
        const char* stored = xUtilEncodePassword(worker->password.c_str());
        // The other thread's call in between must not reach this thread's result.
        SwitchToThread();
        if (worker->stored != stored) worker->wrong++;
        const char* password = xUtilDecodePassword(worker->stored.c_str());
        SwitchToThread();
        if (worker->password != password) worker->wrong++;
    }
    return 0;
}

TEST_F(Password, TwoThreadsEncodeAndDecodeDifferentTextsAtOnce) {
    HANDLE start = CreateEventA(NULL, TRUE, FALSE, NULL);
    PasswordWorker workers[2] = {
        {"secret", xUtilEncodePassword("secret"), start, 0},
        {"another much longer password", xUtilEncodePassword("another much longer password"), start,
         0},
    };
    HANDLE threads[2];
    for (int i = 0; i < 2; i++)
        threads[i] = CreateThread(NULL, 0, EncodeAndDecode, &workers[i], 0, NULL);
    SetEvent(start);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 60000))
        << "the encoding threads did not end";
    for (int i = 0; i < 2; i++) {
        CloseHandle(threads[i]);
        EXPECT_EQ(0, workers[i].wrong) << workers[i].password;
    }
    CloseHandle(start);
}
