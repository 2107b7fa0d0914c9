// The diagnosis window: shows the view the diagnosis client read from the service's answer or a saved page.
#pragma once
#include "errorlib/DiagnosisClient.h"
#include "forms/Form.h"

#include <cstdint>
#include <string>

class frmDiagnosis : public forms::Form {
  public:
    static frmDiagnosis& Instance();
    frmDiagnosis();

    // The view on screen.
    DiagnosisView View;
    // Puts a view on the window's controls.
    void ShowView(const DiagnosisView& Shown);

    forms::Image Image1{this, "Image1"};
    forms::Label lblHeader{this, "lblHeader"};
    forms::Label Label1{this, "Label1"};
    forms::Shape shpHistoryBullet{this, "shpHistoryBullet"};
    forms::Label lblReportedBefore{this, "lblReportedBefore"};
    forms::Shape shpResolutionBullet{this, "shpResolutionBullet"};
    forms::Label lblResolutionAvailable{this, "lblResolutionAvailable"};
    forms::Shape shpFixBullet{this, "shpFixBullet"};
    forms::Label lblFixAvailable{this, "lblFixAvailable"};
    forms::Label lblActionHeader{this, "lblActionHeader"};
    forms::ControlArray<forms::Label> lblAction{this, "lblAction", 3};
    forms::CommandButton cmdClose{this, "cmdClose"};

  protected:
    void Design() override;
    void Form_Load() override;

  private:
    void cmdClose_Click();
    void lblAction_Click(int16_t Index);
};
