/*
 * Makes throwaway certificates with OpenSSL. new_cert fills in what a CA and a leaf share: a fresh
 * P-256 key, a random serial, a validity from an hour ago to a day ahead, and a CN. make_test_ca
 * then self-signs one with CA extensions, and issue_server_cert signs one with the CA's key for a
 * list of names. KeyPair owns the key and the certificate through unique_ptr deleters, and
 * cert_pem and key_pem render them through a memory BIO.
 */
#include "test_pki.hpp"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace veltor::testing {
namespace {

std::unique_ptr<EVP_PKEY, PkeyFree> new_key() {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("EC key generation failed");
  return key;
}

// The context names the issuer and the subject so that values such as "hash" and "keyid" can read
// their keys; with no config database, every value must be literal.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("bad certificate extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::unique_ptr<X509, X509Free> new_cert(EVP_PKEY* key, const std::string& common_name) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial built from the 8 random bytes below 2^63.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return cert;
}

template <class Write>
std::string to_pem(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  // A memory BIO's data is not NUL-terminated, so the length from BIO_get_mem_data bounds the
  // copy.
  std::string text(data, static_cast<size_t>(length));
  BIO_free(bio);
  return text;
}

}  // namespace

std::string KeyPair::cert_pem() const {
  return to_pem([&](BIO* bio) { PEM_write_bio_X509(bio, cert.get()); });
}

std::string KeyPair::key_pem() const {
  return to_pem([&](BIO* bio) {
    PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

KeyPair make_test_ca(const std::string& common_name) {
  KeyPair ca{new_key(), nullptr};
  ca.cert = new_cert(ca.key.get(), common_name);
  X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get()));
  add_ext(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_ext(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // This subject key identifier is what the leaf's authorityKeyIdentifier "keyid" copies when
  // issue_server_cert passes the CA as issuer.
  add_ext(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
  X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256());
  return ca;
}

KeyPair issue_server_cert(const KeyPair& ca, const std::vector<std::string>& dns_names) {
  KeyPair leaf{new_key(), nullptr};
  // The CN is the first name, or localhost when the list is empty.
  leaf.cert = new_cert(leaf.key.get(), dns_names.empty() ? "localhost" : dns_names.front());
  X509_set_issuer_name(leaf.cert.get(), X509_get_subject_name(ca.cert.get()));
  std::string alt_names = "IP:127.0.0.1";
  for (const auto& dns : dns_names) alt_names += ",DNS:" + dns;
  add_ext(leaf.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(leaf.cert.get(), ca.cert.get(), NID_key_usage, "critical,digitalSignature");
  add_ext(leaf.cert.get(), ca.cert.get(), NID_ext_key_usage, "serverAuth");
  add_ext(leaf.cert.get(), ca.cert.get(), NID_subject_alt_name, alt_names);
  add_ext(leaf.cert.get(), ca.cert.get(), NID_authority_key_identifier, "keyid");
  X509_sign(leaf.cert.get(), ca.key.get(), EVP_sha256());
  return leaf;
}

}  // namespace veltor::testing
