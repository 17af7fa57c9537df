#include "plateforme/adresse.h"

#include <gtest/gtest.h>

using namespace ovrel;

TEST(Adresse, DecomposeUneAdresseComplete) {
    auto a = analyserAdresse("https://moi:secret@Studio.Example.org:8443/studio/site%20x/?a=1&b&c=%C3%A9+&a=2#haut");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->schema, "https");
    EXPECT_EQ(a->hote, "Studio.Example.org");
    EXPECT_EQ(a->port, 8443);
    EXPECT_EQ(a->chemin, "/studio/site x/");
    EXPECT_EQ(a->ancre, "haut");
    EXPECT_EQ(a->utilisateur, "moi");
    EXPECT_EQ(a->motDePasse, "secret");
    auto elements = a->elementsRequete();
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].nom, "a");
    EXPECT_EQ(elements[0].valeur, "1");
    EXPECT_EQ(elements[1].nom, "b");
    EXPECT_EQ(elements[1].valeur, std::nullopt);
    EXPECT_EQ(elements[2].valeur, "\xC3\xA9+");  // "+" is not a space
    EXPECT_EQ(a->premierElement("a")->valeur, "1");
    EXPECT_FALSE(a->premierElement("A"));
}

TEST(Adresse, SansHoteEtRefus) {
    auto vide = analyserAdresse("about:blank");
    ASSERT_TRUE(vide);
    EXPECT_FALSE(vide->hote);
    EXPECT_FALSE(analyserAdresse("/api/moi"));
    EXPECT_FALSE(analyserAdresse(""));
    EXPECT_FALSE(analyserAdresse("http://a b/"));
    EXPECT_FALSE(analyserAdresse("http://a/%zz"));
    EXPECT_FALSE(analyserAdresse(std::string_view("http://a/\0b", 11)));
}

TEST(Adresse, HoteEncodeDecodeUneSeuleFoisEtSansCaractereReserve) {
    auto a = analyserAdresse("https://a%2Db.example/");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->hote, "a-b.example");
    EXPECT_FALSE(analyserAdresse("https://a%23b.example/p"));   // would be written back as "a#b"
    EXPECT_FALSE(analyserAdresse("https://a%2Fb.example/"));
    EXPECT_FALSE(analyserAdresse("https://a%2525.example/"));
    EXPECT_EQ(reecrireAdresse("https://a%2D.example/x?y#z", true, true, true), "https://a-.example/x");
}

TEST(Adresse, IPv6LitteralSansCrochets) {
    auto a = analyserAdresse("http://[fe80::1]:22/x");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->hote, "fe80::1");
    EXPECT_EQ(a->port, 22);
}

TEST(Adresse, ReecritureSansAncreNiSecrets) {
    EXPECT_EQ(reecrireAdresse("https://u:p@h.org:81/a/b?x=1#f", true, true, true), "https://h.org:81/a/b");
    EXPECT_EQ(reecrireAdresse("https://h.org/a?x=%20#f", true, false, false), "https://h.org/a?x=%20");
    EXPECT_EQ(reecrireAdresse("pas une adresse", true, true, true), std::nullopt);
    EXPECT_EQ(reecrireAdresse("a:/.//x", true, true, true), std::nullopt);  // would read back with a host
    EXPECT_EQ(reecrireAdresse("a:////x", true, false, false), "a:////x");
}

TEST(Adresse, OutilsDeTexte) {
    EXPECT_EQ(minuscules("AbC-É"), "abc-É");
    EXPECT_TRUE(commencePar("/admin/etiquette/1", "/admin/etiquette/"));
    EXPECT_FALSE(finitPar("vre", "livre"));
    EXPECT_EQ(decoderPourcent("a%2Fb"), "a/b");
    EXPECT_EQ(decoderPourcent("a%2"), std::nullopt);
    EXPECT_EQ(decoderPourcent("%00"), std::nullopt);
}
