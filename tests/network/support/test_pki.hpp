#pragma once
// A certificate authority made at test time, and server certificates it issues, so HTTPS on
// loopback is verified exactly as on the internet.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace veltor::testing {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};

struct KeyPair {
  std::unique_ptr<EVP_PKEY, PkeyFree> key;
  std::unique_ptr<X509, X509Free> cert;
  std::string cert_pem() const;
  std::string key_pem() const;
};

KeyPair make_test_ca(const std::string& common_name);
// A server certificate for `dns_names` (and 127.0.0.1), signed by `ca`.
KeyPair issue_server_cert(const KeyPair& ca, const std::vector<std::string>& dns_names);

}  // namespace veltor::testing
