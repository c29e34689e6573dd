#!/usr/bin/env bash
# Makes, in the folder given: a CA (ca.pem, ca.der); server certificates signed by it for the
# loopback names (server.pem), for another name only (otherhost.pem) and one that expired
# (expired.pem), each with its key (*.key); a second CA (otherca.pem, otherca.der); a client
# certificate in client.p12 (pass phrase "secret") signed by the CA, and one signed by the
# second CA in stranger.p12.
set -euo pipefail
cd "$1"
quiet() { "$@" >/dev/null 2>&1; }

make_ca() {
    quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 \
        -subj "/CN=$1 test CA"
    openssl x509 -in "$1.pem" -outform DER -out "$1.der"
}
make_ca ca
make_ca otherca

printf '[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n' > ca.cnf
printf 'policy=any\ndefault_md=sha256\ncopy_extensions=copy\nunique_subject=no\n[any]\ncommonName=supplied\n' >> ca.cnf
: > index.txt
echo 1000 > serial

# sign NAME SAN [CA] [extra openssl ca options...]
sign() {
    local name=$1 san=$2 ca=${3:-ca}
    shift 3 || shift $#
    quiet openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" \
        -subj "/CN=$name" -addext "subjectAltName=$san"
    quiet openssl ca -batch -config ca.cnf -cert "$ca.pem" -keyfile "$ca.key" -in "$name.csr" \
        -out "$name.pem" -notext "$@"
    openssl x509 -in "$name.pem" -outform DER -out "$name.der"
}
sign server "IP:127.0.0.1,DNS:localhost" ca -days 30
sign otherhost "DNS:other.invalid" ca -days 30
sign expired "IP:127.0.0.1,DNS:localhost" ca -startdate 20200101000000Z -enddate 20200102000000Z
sign client "DNS:client" ca -days 30
sign stranger "DNS:client" otherca -days 30
for name in client stranger; do
    openssl pkcs12 -export -in "$name.pem" -inkey "$name.key" -certfile ca.pem \
        -passout pass:secret -out "$name.p12"
done
