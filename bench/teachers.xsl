<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- The teachers table of xml2html, as an XSLT stylesheet (for comparison with xsltproc). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="ISO-8859-1"/>
  <xsl:template match="/">
    <html>
      <head>
        <title>XML SAX parser</title>
        <style type="text/css">tr.gray td { background-color: #BBBBBB; }</style>
      </head>
      <body>
        <xsl:apply-templates select="example"/>
      </body>
    </html>
  </xsl:template>
  <xsl:template match="example">
    <table border="1" cellpadding="0" cellspacing="0">
      <tr><td>ETR id</td><td>Name</td><td>E-mail</td></tr>
      <xsl:apply-templates select="teacher"/>
    </table>
  </xsl:template>
  <xsl:template match="teacher">
    <tr>
      <xsl:if test="@executive = 'true'">
        <xsl:attribute name="class">gray</xsl:attribute>
      </xsl:if>
      <td><xsl:value-of select="etrid"/></td>
      <td><xsl:value-of select="name"/></td>
      <td><xsl:value-of select="email"/></td>
    </tr>
  </xsl:template>
</xsl:stylesheet>
