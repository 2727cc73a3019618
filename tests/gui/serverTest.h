#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "serverProcess.h"

namespace valix {

// A fixture with a freshly started server and a client for it.
class serverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started()) << "no address printed";
    client = server.client();
  }

  serverProcess server;
  std::unique_ptr<httplib::Client> client;
};

}  // namespace valix
