# Made-up invoices for the shell scripts, as tests/support/Invoices.h makes them for C++.
# invoice FILE TIPO DATA NUMERO SUPPLIER_ID SUPPLIER_NAME CUSTOMER_ID CUSTOMER_NAME
invoice() {
    cat >"$1" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<p:FatturaElettronica versione="FPR12" xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2">
  <FatturaElettronicaHeader>
    <CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>$5</IdCodice></IdFiscaleIVA>
      <Anagrafica><Denominazione>$6</Denominazione></Anagrafica></DatiAnagrafici></CedentePrestatore>
    <CessionarioCommittente><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>$7</IdCodice></IdFiscaleIVA>
      <Anagrafica><Denominazione>$8</Denominazione></Anagrafica></DatiAnagrafici></CessionarioCommittente>
  </FatturaElettronicaHeader>
  <FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento>
    <TipoDocumento>$2</TipoDocumento><Divisa>EUR</Divisa><Data>$3</Data><Numero>$4</Numero>
  </DatiGeneraliDocumento></DatiGenerali></FatturaElettronicaBody>
</p:FatturaElettronica>
XML
}
