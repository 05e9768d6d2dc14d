#pragma once

#include <QUuid>
#include <QWidget>

class Library;
class MeshObject;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSlider;
namespace Ui {
class MeshObjectSettings;
}

// The editor of one mesh object: name, mesh entry, offsets, scale,
// material (colours, factors, texture and maps), light and two flags, with
// import of one object's settings from an exchange file and export of the
// bound object.
//
// Every control writes into the bound object with MeshObject::setValue and
// remote set, so on a front end each edit leaves as a client command (the
// object folds a burst into one send). The form shows the object again on
// its settingsChanged and on the library's libChanged; refreshValues runs
// under the refreshing guard, during which no control writes.
//
// A typed number that is no number (a decimal comma, a typo) is refused by
// the object and the field shows the stored value again. Sliders show
// Utils::hundredfold of the value, limited to 0..100.
//
// Thread: GUI thread only.
class MeshObjectSettings : public QWidget
{
    Q_OBJECT
public:
    MeshObjectSettings(Library *library, QWidget *parent = nullptr);
    ~MeshObjectSettings() override;

    // Binds the object (dropping the links to the one bound before), shows
    // it, titles the window "Modify Mesh <name>", and closes the editor when
    // the object is destroyed. Shows and raises the editor.
    void setMeshObject(MeshObject *meshObject);
    MeshObject *meshObject() const { return m_meshObject; }
    // Read-only: every control that would change the object is disabled;
    // Previous, Next and Export stay.
    void setReadOnly(bool readOnly);

signals:
    // The next (+1) or previous (-1) mesh object of the same cluster.
    void openSibling(QUuid myUuid, int siblingOffset);
    // The bound object was destroyed; the editor has forgotten it.
    void meshObjectDestroyed();

public slots:
    void refreshValues();

    void on_meshObjectName_editingFinished();
    void on_meshPositionX_editingFinished();
    void on_meshPositionY_editingFinished();
    void on_meshPositionZ_editingFinished();
    void on_meshRotationX_editingFinished();
    void on_meshRotationY_editingFinished();
    void on_meshRotationZ_editingFinished();
    void on_scaleX_editingFinished();
    void on_scaleY_editingFinished();
    void on_scaleZ_editingFinished();
    void on_gravityCompensationCheckBox_clicked();
    void on_drawBoundingBoxCheckBox_clicked();
    void on_objectselector_currentIndexChanged(int index);
    void on_libraryDefaultButton_clicked();
    void on_materialSelector_currentIndexChanged(int index);
    void on_diffuseColourButton_clicked();
    void on_specularColourButton_clicked();
    void on_ambientColourButton_clicked();
    void on_coolColourButton_clicked();
    void on_warmColourButton_clicked();
    void on_thicknessSpinBox_valueChanged(double value);
    void on_shinninessSpinBox_valueChanged(double value);
    void on_textureScaleSpinBox_valueChanged(double value);
    void on_transparencySlider_valueChanged(int value);
    void on_coolDiffuseSlider_valueChanged(int value);
    void on_warmDiffuseSlider_valueChanged(int value);
    void on_textureSelector_currentIndexChanged(int index);
    void on_baseSelector_currentIndexChanged(int index);
    void on_metalnessSelector_currentIndexChanged(int index);
    void on_roughtnessSelector_currentIndexChanged(int index);
    void on_normalSelector_currentIndexChanged(int index);
    void on_ambientOcclusionSelector_currentIndexChanged(int index);
    void on_lightTypeSelector_currentIndexChanged(const QString &text);
    void on_lightColourButton_clicked();
    void on_lightIntensitySlider_valueChanged(int value);
    void on_lightConstantAttenuation_valueChanged(int value);
    void on_lightLinearAttenuation_valueChanged(int value);
    void on_lightQuadraticAttenuation_valueChanged(int value);
    void on_lightCutOffAngle_valueChanged(int value);
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();
    void on_importButton_clicked();
    void on_exportButton_clicked();

private:
    // Whether a control may write now: bound, not refreshing, not read-only.
    bool writable() const;
    void write(int index, const QVariant &value);
    void writeText(int index, const QLineEdit *edit);
    void writeSlider(int index, int value);
    void writeMap(int index, const QComboBox *chooser);
    void chooseColour(int index, QAbstractButton *button);
    void applyMeshDefaults();
    void commitLineEdits();
    void objectGone();
    void showText(QLineEdit *edit, const QString &text);
    void showSlider(QSlider *slider, int index);
    void showColour(QAbstractButton *button, int index);
    void rebuildMeshChooser();
    void rebuildImageChoosers();

    Ui::MeshObjectSettings *ui = nullptr;
    MeshObject *m_meshObject = nullptr; // not owned
    bool m_refreshing = false;
    Library *m_library = nullptr; // not owned
    bool m_bound = false;
    bool m_readOnly = false;
    QList<QMetaObject::Connection> m_objectConnections;
};
