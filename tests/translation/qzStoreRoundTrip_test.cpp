/*
 * Checks that an XML store written by TqzStoreGenerator loads through TqzTranslationManager to
 * exactly the generated items, application by application and language by language. Every loaded
 * translation is then exported into one second file. That file is loaded again and must give the
 * same applications, languages and items.
 */
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include "bench/support/qzStoreGenerator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A generated store loads to exactly the generated entries, saves into a new file through the
// engine and loads from there to identical items.
TEST(qzStoreRoundTrip, GeneratedStoreSurvivesLoadSaveLoad)
{
    const TqzStoreShape shape { 10, 5, 2000 };
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.xml"));
    const QString copy = dir.filePath(QStringLiteral("copy.xml"));
    TqzStoreGenerator::WriteXMLStore(source, shape);

    TqzTranslationManager manager;
    manager.ConnectionString = source;
    // The list of applications in the generated file must match the shape, and its entries drive
    // the loading loop.
    const auto applications = manager.GetAvailableApplications();
    ASSERT_EQ(applications->Count(), shape.Applications);

    for (int a = 0; a < shape.Applications; ++a) {
        SCOPED_TRACE(a);
        // Reset on every pass so each application is read from the generated file.
        manager.ConnectionString = source;
        manager.Application = applications->Strings(a);
        ASSERT_TRUE(manager.LoadTranslations());
        ASSERT_EQ(manager.Translations.Count(), shape.Languages);
        for (int l = 0; l < shape.Languages; ++l) {
            const TqzTranslation* t = manager.Translations.Items(TqzStoreGenerator::Language(l));
            ASSERT_EQ(t->Items.Count(), shape.Entries);
            for (int e = 0; e < shape.Entries; ++e) {
                const TqzTranslationItem* item = t->Items.Find(TqzStoreGenerator::ItemKey(e));
                ASSERT_TRUE(item) << e;
                // Items are compared whole against what the generator derives from the same
                // application, language and entry indices.
                ASSERT_EQ(*item, TqzStoreGenerator::Item(a, l, e)) << "language " << l << " entry " << e;
            }
        }
        // All translations of all applications are exported into the same copy file, which the
        // second half expects to hold every application.
        for (auto& [code, translation] : manager.Translations)
            ASSERT_TRUE(translation->Export(copy));
    }

    TqzTranslationManager again;
    again.ConnectionString = copy;
    const auto copied = again.GetAvailableApplications();
    ASSERT_EQ(copied->Count(), shape.Applications);
    for (int a = 0; a < shape.Applications; ++a) {
        SCOPED_TRACE(a);
        // The name comes from the generator rather than from the copy's list, so the copy must
        // keep the names exactly as generated.
        again.Application = TqzStoreGenerator::Application(a);
        ASSERT_TRUE(again.LoadTranslations());
        ASSERT_EQ(again.Translations.Count(), shape.Languages);
        for (int l = 0; l < shape.Languages; ++l) {
            const TqzTranslation* t = again.Translations.Items(TqzStoreGenerator::Language(l));
            ASSERT_EQ(t->Items.Count(), shape.Entries);
            for (int e = 0; e < shape.Entries; ++e) {
                const TqzTranslationItem* item = t->Items.Find(TqzStoreGenerator::ItemKey(e));
                ASSERT_TRUE(item) << e;
                ASSERT_EQ(*item, TqzStoreGenerator::Item(a, l, e)) << "language " << l << " entry " << e;
            }
        }
    }
}
